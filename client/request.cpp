#include "request.h"

#include "desktop_proxy.h"
#include "lookup_words.h"

#include <QEventLoop>
#include <QJsonDocument>
#include <QSet>
#include <QSocketNotifier>
#include <QTimer>

#include <curl/curl.h>

#include <map>
#include <memory>
#include <string_view>
#include <vector>

namespace {

// Redirects followed within one lookup, all to the service's own origin.
constexpr int most_redirects = 20;
// The bytes of one head (the service's, or a proxy's answer to a CONNECT): curl's own bound
// for the whole of a head is 300 KiB, this one is the program's, on every curl.
constexpr qint64 head_bytes = 100 * 1024;

QString bad_length_words()
{
    return QStringLiteral("a resposta do serviço traz um Content-Length que não é um tamanho");
}

QString two_lengths_words()
{
    return QStringLiteral("a resposta do serviço traz dois Content-Length diferentes");
}

// Once for the run, before any handle: curl_global_init is not safe beside other threads'.
void init_curl()
{
    static const struct global {
        global() { curl_global_init(CURL_GLOBAL_DEFAULT); }
        ~global() { curl_global_cleanup(); }
    } once;
}

struct multi_deleter
{
    void operator()(CURLM *multi) const { curl_multi_cleanup(multi); }
};
struct easy_deleter
{
    void operator()(CURL *easy) const { curl_easy_cleanup(easy); }
};

bool same_origin(const QUrl &a, const QUrl &b)
{
    const auto port = [](const QUrl &url) { return url.port(url.scheme() == u"https" ? 443 : 80); };
    return a.scheme() == b.scheme() && a.host().toLower() == b.host().toLower()
        && port(a) == port(b);
}

bool is_redirect(long status)
{
    return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

// One lookup's transfers: curl's multi interface driven from a local event loop, a socket
// notifier for each socket curl watches and a timer for curl's own, so that the window goes on
// meanwhile. One multi handle a lookup, cleaned up with it: its connection cache goes too, and
// nothing of a lookup, a failed one above all, stays connected after it.
class exchange
{
public:
    // desktop_proxy: the proxy the desktop named, given to curl; the environment's, curl reads
    // itself.
    exchange(const request_limits &limits, const proxy_route &route, const QUrl &link,
        const QByteArray &desktop_proxy)
        : limits(limits)
        , proxied(route.how == proxy_route::way::named)
        , tunnelled(proxied && !route.proxy.socks && link.scheme() == u"https")
        , with_password(proxied && !route.proxy.user.isEmpty())
    {
        init_curl();
        for (QTimer *timer : {&curl_timer, &stall, &deadline}) {
            timer->setSingleShot(true);
            // Coarse timers fire up to 5 % early, and the messages say the time has passed.
            timer->setTimerType(Qt::PreciseTimer);
        }
        QObject::connect(&curl_timer, &QTimer::timeout, &loop, [this] {
            act(CURL_SOCKET_TIMEOUT, 0, false);
        });
        QObject::connect(&stall, &QTimer::timeout, &loop, [this] { cut_short(cut::stalled); });
        QObject::connect(&nudge, &QTimer::timeout, &loop, [this] { run_all(); });
        QObject::connect(&deadline, &QTimer::timeout, &loop, [this] { cut_short(cut::too_slow); });
        multi.reset(curl_multi_init());
        easy.reset(curl_easy_init());
        if (!multi || !easy) {
            fail_lookup(QStringLiteral("a biblioteca libcurl não pôde começar a consulta"));
        }
        curl_multi_setopt(multi.get(), CURLMOPT_SOCKETFUNCTION, &exchange::on_socket);
        curl_multi_setopt(multi.get(), CURLMOPT_SOCKETDATA, this);
        curl_multi_setopt(multi.get(), CURLMOPT_TIMERFUNCTION, &exchange::on_timer);
        curl_multi_setopt(multi.get(), CURLMOPT_TIMERDATA, this);
        set_options();
        if (proxied && !desktop_proxy.isEmpty()) {
            curl_easy_setopt(easy.get(), CURLOPT_PROXY, desktop_proxy.constData());
        }
    }
    exchange(const exchange &) = delete;
    exchange &operator=(const exchange &) = delete;
    ~exchange()
    {
        // The application is quitting: curl 8.22 (Debian testing) waits for a name lookup
        // under way to end before it lets the transfer go, and a name server that never answers
        // holds it for a minute and more. The process ends instead, and the transfer with it;
        // the handles stay where the leak checker sees them held.
        if (abandoned) {
            static auto *const left = new std::vector<std::pair<CURLM *, CURL *>>;
            left->emplace_back(multi.release(), easy.release());
            return;
        }
        if (added) {
            curl_multi_remove_handle(multi.get(), easy.get());
        }
        // The handles go first, while the notifiers they may still name are there.
        easy.reset();
        multi.reset();
    }

    // The body of link's answer, whatever its status, redirects within the origin followed.
    QByteArray run(QUrl link, long &status)
    {
        stall.start(limits.stall_ms);
        deadline.start(limits.deadline_ms);
        nudge.start(std::max(limits.stall_ms / 8, 1));
        for (int redirects = 0;; ++redirects) {
            const CURLcode result = transfer(link);
            if (result != CURLE_OK) {
                fail_lookup(describe(result));
            }
            curl_easy_getinfo(easy.get(), CURLINFO_RESPONSE_CODE, &status);
            if (!is_redirect(status)) {
                return body;
            }
            const char *target = nullptr;
            curl_easy_getinfo(easy.get(), CURLINFO_REDIRECT_URL, &target);
            if (!target) {
                fail_lookup(
                    QStringLiteral("o serviço redirecionou a consulta sem dizer para onde"));
            }
            const QUrl next = QUrl::fromEncoded(target);
            if (next.scheme() != u"http" && next.scheme() != u"https") {
                fail_lookup(
                    QStringLiteral("o serviço redirecionou para um endereço que não é http:// "
                                   "nem https://"));
            }
            if (!same_origin(next, link)) {
                fail_lookup(QStringLiteral("o serviço redirecionou para outra origem"));
            }
            if (redirects == most_redirects) {
                fail_lookup(QStringLiteral("o serviço redirecionou a consulta vezes demais"));
            }
            link = next;
        }
    }

    // What a plain http:// request through a proxy got: its headers, for the proxy's own page.
    bool has_field(const QByteArray &name) const { return fields.contains(name.toLower()); }

private:
    enum class cut { none, too_large, head_too_large, stalled, too_slow, bad_length,
        two_lengths, bad_field };

    void set_options()
    {
        CURL *const e = easy.get();
        curl_easy_setopt(e, CURLOPT_NOSIGNAL, 1L);
        // A name lookup still waiting when the lookup ends is left to end on its own, rather
        // than waited for.
        curl_easy_setopt(e, CURLOPT_QUICK_EXIT, 1L);
        curl_easy_setopt(e, CURLOPT_ERRORBUFFER, error_text);
        curl_easy_setopt(e, CURLOPT_PROTOCOLS_STR, "http,https");
        curl_easy_setopt(e, CURLOPT_FOLLOWLOCATION, 0L);
        // One GET of a small answer gains nothing from HTTP/2.
        curl_easy_setopt(e, CURLOPT_HTTP_VERSION, long(CURL_HTTP_VERSION_1_1));
        curl_easy_setopt(e, CURLOPT_SSLVERSION, long(CURL_SSLVERSION_TLSv1_2));
        // Every encoding curl decodes; the write callback sees the body decoded.
        curl_easy_setopt(e, CURLOPT_ACCEPT_ENCODING, "");
        // The password goes with the first request, and a refusal is not met with another try.
        curl_easy_setopt(e, CURLOPT_PROXYAUTH, long(CURLAUTH_BASIC));
        // Each address of a name gets its share of the stall, so that a second address is
        // tried before the stall when the first never answers.
        curl_easy_setopt(e, CURLOPT_CONNECTTIMEOUT_MS, long(limits.stall_ms));
        curl_easy_setopt(e, CURLOPT_WRITEFUNCTION, &exchange::on_body);
        curl_easy_setopt(e, CURLOPT_WRITEDATA, this);
        curl_easy_setopt(e, CURLOPT_HEADERFUNCTION, &exchange::on_header);
        curl_easy_setopt(e, CURLOPT_HEADERDATA, this);
        curl_easy_setopt(e, CURLOPT_SOCKOPTFUNCTION, &exchange::on_connection);
        curl_easy_setopt(e, CURLOPT_SOCKOPTDATA, this);
        // The trusted authorities as OpenSSL reads the environment, as the program always has.
        for (const auto &[variable, option] :
            {std::pair {"SSL_CERT_FILE", CURLOPT_CAINFO}, {"SSL_CERT_DIR", CURLOPT_CAPATH}}) {
            const QByteArray value = qgetenv(variable);
            if (!value.isEmpty()) {
                curl_easy_setopt(e, option, value.constData());
            }
        }
    }

    CURLcode transfer(const QUrl &link)
    {
        body.clear();
        fields.clear();
        head_started = head_done = in_head = false;
        tunnel_up = !tunnelled;
        cut_off = cut::none;
        done = false;
        error_text[0] = '\0';
        tls = link.scheme() == u"https";
        const QByteArray address = link.toEncoded();
        curl_easy_setopt(easy.get(), CURLOPT_URL, address.constData());
        if (added) {
            curl_multi_remove_handle(multi.get(), easy.get());
        }
        curl_multi_add_handle(multi.get(), easy.get());
        added = true;
        loop.exec();
        // Neither end: the application is quitting, which ends every event loop.
        if (!done && cut_off == cut::none) {
            abandoned = true;
            throw lookup_abandoned();
        }
        fail_if_cut_off();
        return result;
    }

    // curl 7.88 gives each address of a name half the time left to connect, then moves on to
    // the next, whose connect it starts only when the transfer next runs: on a timer of its own,
    // which for the last address is the end of the time to connect. Until a connection is made,
    // every transfer is run a few times a stall, so that a second address is tried before the
    // stall when the first never answers. curl_multi_socket_all, deprecated for
    // curl_multi_socket_action, is the one call that runs every transfer and tells of its
    // sockets.
    void run_all()
    {
        if (reached) {
            nudge.stop();
            return;
        }
        retired.clear();
        int running = 0;
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
        curl_multi_socket_all(multi.get(), &running);
#pragma GCC diagnostic pop
        take_messages();
    }

    static int on_socket(CURL *, curl_socket_t socket, int what, void *self, void *)
    {
        static_cast<exchange *>(self)->watch(socket, what);
        return 0;
    }

    // A socket of a connection to a server, rather than of curl's own (its name lookup's).
    static int on_connection(void *self, curl_socket_t socket, curlsocktype)
    {
        static_cast<exchange *>(self)->connections.insert(socket);
        return CURL_SOCKOPT_OK;
    }

    static int on_timer(CURLM *, long timeout_ms, void *self)
    {
        QTimer &timer = static_cast<exchange *>(self)->curl_timer;
        if (timeout_ms < 0) {
            timer.stop();
        } else {
            timer.start(int(std::min<long>(timeout_ms, std::numeric_limits<int>::max())));
        }
        return 0;
    }

    using notifiers = std::map<curl_socket_t, std::unique_ptr<QSocketNotifier>>;

    void watch(curl_socket_t socket, int what)
    {
        const bool remove = what == CURL_POLL_REMOVE;
        follow(readers, socket, QSocketNotifier::Read, !remove && (what & CURL_POLL_IN));
        follow(writers, socket, QSocketNotifier::Write, !remove && (what & CURL_POLL_OUT));
    }

    void follow(notifiers &watched, curl_socket_t socket, QSocketNotifier::Type type, bool on)
    {
        const auto found = watched.find(socket);
        if (!on) {
            // Not deleted here: this may run inside the notifier's own signal.
            if (found != watched.end()) {
                found->second->setEnabled(false);
                retired.push_back(std::move(found->second));
                watched.erase(found);
            }
            return;
        }
        if (found != watched.end()) {
            return;
        }
        auto notifier = std::make_unique<QSocketNotifier>(socket, type);
        const int event = type == QSocketNotifier::Read ? CURL_CSELECT_IN : CURL_CSELECT_OUT;
        QObject::connect(notifier.get(), &QSocketNotifier::activated, &loop,
            [this, socket, event] { act(socket, event, true); });
        watched.emplace(socket, std::move(notifier));
    }

    void act(curl_socket_t socket, int event, bool moved)
    {
        retired.clear();
        // Bytes came or went, or a connection was made (or refused).
        if (moved) {
            stall.start(limits.stall_ms);
            reached = reached || connections.contains(socket);
        }
        int running = 0;
        curl_multi_socket_action(multi.get(), socket, event, &running);
        take_messages();
    }

    void take_messages()
    {
        int left = 0;
        while (const CURLMsg *message = curl_multi_info_read(multi.get(), &left)) {
            if (message->msg == CURLMSG_DONE) {
                result = message->data.result;
                done = true;
                loop.quit();
            }
        }
    }

    void cut_short(cut reason)
    {
        if (cut_off == cut::none) {
            cut_off = reason;
        }
        loop.quit();
    }

    static size_t on_body(char *data, size_t size, size_t count, void *self)
    {
        exchange &x = *static_cast<exchange *>(self);
        x.body.append(data, qsizetype(size * count));
        if (x.body.size() > x.limits.body_bytes) {
            x.cut_short(cut::too_large);
            return 0;
        }
        return size * count;
    }

    static size_t on_header(char *data, size_t size, size_t count, void *self)
    {
        exchange &x = *static_cast<exchange *>(self);
        const QByteArray line(data, qsizetype(size * count));
        return x.take_header(line) ? size * count : 0;
    }

    // One line of a head, the proxy's answer to a CONNECT among them; false ends the transfer.
    bool take_header(const QByteArray &line)
    {
        if (line.startsWith("HTTP/")) {
            in_head = true;
            head_bytes_read = 0;
            fields.clear();
            head_started = tunnel_up;
            head_done = false;
        }
        head_bytes_read += line.size();
        if (head_bytes_read > head_bytes) {
            cut_short(cut::head_too_large);
            return false;
        }
        const QByteArray field = line.trimmed();
        if (field.isEmpty()) {
            in_head = false;
            long status = 0;
            if (!tunnel_up) {
                curl_easy_getinfo(easy.get(), CURLINFO_HTTP_CONNECTCODE, &status);
                tunnel_up = status / 100 == 2;
                return true;
            }
            head_done = true;
            return true;
        }
        if (line.startsWith("HTTP/") || line.startsWith(' ') || line.startsWith('\t')) {
            return true;
        }
        const qsizetype colon = field.indexOf(':');
        if (colon <= 0) {
            cut_short(cut::bad_field);
            return false;
        }
        const QByteArray name = field.left(colon).trimmed().toLower();
        const QByteArray value = field.mid(colon + 1).trimmed();
        if (name == "content-length" && tunnel_up && !check_length(value)) {
            return false;
        }
        fields.insert(name, value);
        return true;
    }

    // A length curl would read otherwise (0x61 as 0), two that differ, or one past the limit.
    bool check_length(const QByteArray &value)
    {
        const bool digits = !value.isEmpty()
            && std::all_of(value.begin(), value.end(), [](char c) { return c >= '0' && c <= '9'; });
        if (!digits) {
            cut_short(cut::bad_length);
            return false;
        }
        if (fields.contains("content-length") && fields.value("content-length") != value) {
            cut_short(cut::two_lengths);
            return false;
        }
        bool fits = false;
        if (value.toLongLong(&fits) > limits.body_bytes || !fits) {
            cut_short(cut::too_large);
            return false;
        }
        return true;
    }

    // Who sent what came, or did not.
    QString sender() const
    {
        if (!tunnel_up) {
            return QStringLiteral("o proxy");
        }
        return proxied && !tunnelled ? QStringLiteral("o proxy ou o serviço")
                                     : QStringLiteral("o serviço");
    }

    curl_off_t time_of(CURLINFO what) const
    {
        curl_off_t time = 0;
        curl_easy_getinfo(easy.get(), what, &time);
        return time;
    }

    // A stall, by the phase the exchange was in.
    QString describe_stall() const
    {
        const QString time = seconds(limits.stall_ms);
        const QString whose = proxied ? QStringLiteral("do proxy") : QStringLiteral("do serviço");
        if (time_of(CURLINFO_NAMELOOKUP_TIME_T) == 0) {
            return QStringLiteral("o nome do servidor %1 não foi resolvido em %2").arg(whose, time);
        }
        if (!reached) {
            return proxied ? QStringLiteral("o proxy não foi alcançado em %1").arg(time)
                           : QStringLiteral("o servidor do serviço não foi alcançado em %1").arg(time);
        }
        if (!tunnel_up) {
            return QStringLiteral("o proxy ficou %1 sem responder ao pedido de conexão com o "
                                  "serviço")
                .arg(time);
        }
        if (tls && time_of(CURLINFO_APPCONNECT_TIME_T) == 0) {
            return QStringLiteral("o serviço ficou %1 sem concluir a negociação TLS").arg(time);
        }
        if (!head_started) {
            return QStringLiteral("%1 ficou %2 sem enviar um cabeçalho de resposta que o programa "
                                  "consiga ler")
                .arg(sender(), time);
        }
        if (!head_done) {
            return QStringLiteral("%1 ficou %2 sem terminar o cabeçalho da resposta")
                .arg(sender(), time);
        }
        return QStringLiteral("%1 ficou %2 sem responder").arg(sender(), time);
    }

    void fail_if_cut_off() const
    {
        switch (cut_off) {
        case cut::none:
            return;
        case cut::too_large:
            fail_lookup(QStringLiteral("a resposta passa de %1").arg(size(limits.body_bytes)));
        case cut::head_too_large:
            fail_lookup(QStringLiteral("%1 enviou um cabeçalho de resposta de mais de %2")
                            .arg(sender(), size(head_bytes)));
        case cut::stalled:
            fail_lookup(describe_stall());
        case cut::too_slow:
            fail_lookup(QStringLiteral("o serviço levou mais de %1 para responder")
                            .arg(seconds(limits.deadline_ms)));
        case cut::bad_length:
            fail_lookup(bad_length_words());
        case cut::two_lengths:
            fail_lookup(two_lengths_words());
        case cut::bad_field:
            fail_lookup(QStringLiteral("a resposta do serviço não segue o protocolo HTTP"));
        }
    }

    static bool too_large(CURLcode code)
    {
#if CURL_AT_LEAST_VERSION(8, 6, 0)
        return code == CURLE_TOO_LARGE;
#else
        static_cast<void>(code);
        return false;
#endif
    }

    QString describe(CURLcode code) const
    {
        // curl's own bound on a connection's making, which counts as the stall.
        if (code == CURLE_OPERATION_TIMEDOUT) {
            return describe_stall();
        }
        // A line of a head past curl's own bound (100 KiB), or the head past its bound of the
        // whole (300 KiB, where the bound of this program's is not lower): curl 7.88 tells the
        // first as out of memory, later ones as too large; curl 8.6 on has a code for both.
        if (in_head
            && (code == CURLE_OUT_OF_MEMORY || too_large(code)
                || QByteArray(error_text).contains("too large")
                || QByteArray(error_text).contains("Too large"))) {
            return QStringLiteral("%1 enviou um cabeçalho de resposta de mais de %2")
                .arg(sender(), size(head_bytes));
        }
        // curl 8.22 (Debian testing) refuses a Content-Length itself, before the program reads
        // it: one after another is one that differs from it, since curl takes the same twice.
        if (in_head && QByteArray(error_text).contains("Content-Length")) {
            return has_field("Content-Length") ? two_lengths_words() : bad_length_words();
        }
        exchange_facts facts;
        facts.code = code;
        curl_easy_getinfo(easy.get(), CURLINFO_OS_ERRNO, &facts.os_errno);
        curl_easy_getinfo(easy.get(), CURLINFO_HTTP_CONNECTCODE, &facts.connect_code);
        curl_easy_getinfo(easy.get(), CURLINFO_SSL_VERIFYRESULT, &facts.verify_result);
        curl_easy_getinfo(easy.get(), CURLINFO_PROXY_ERROR, &facts.proxy_error);
        facts.proxied = proxied;
        facts.with_password = with_password;
        facts.in_tunnel_setup = !tunnel_up;
        facts.head_started = head_started;
        facts.head_done = head_done;
        facts.error_text = QByteArray(error_text);
        return describe_failure(facts);
    }

    const request_limits limits;
    const bool proxied, tunnelled, with_password;
    QEventLoop loop;
    QTimer curl_timer, stall, deadline, nudge;
    notifiers readers, writers;
    std::vector<std::unique_ptr<QSocketNotifier>> retired;
    QByteArray body;
    QHash<QByteArray, QByteArray> fields; // of the last head, by lower-case name
    qint64 head_bytes_read = 0;
    bool head_started = false, head_done = false, tunnel_up = true;
    bool tls = false; // the transfer's address is https://
    bool in_head = false; // between a status line and the empty line after it
    QSet<curl_socket_t> connections;
    bool reached = false; // a connection to a server made, or refused
    cut cut_off = cut::none;
    bool done = false;
    CURLcode result = CURLE_OK;
    char error_text[CURL_ERROR_SIZE] {};
    bool added = false;
    bool abandoned = false;
    // Last: cleaned up first, while what their callbacks reach is still there.
    std::unique_ptr<CURLM, multi_deleter> multi;
    std::unique_ptr<CURL, easy_deleter> easy;
};

// A plain http:// request through a proxy that could not reach the service gets the proxy's
// own error page, which a proxy does not mark as passed on (Via), or, as squid does, marks as
// its own error (X-Squid-Error) beside its Via: never the service's answer. Such a page fails
// the lookup in the proxy's words; any other answer is left to decode_answer.
void fail_on_proxy_page(const exchange &exchange, bool with_password, long status,
    const QByteArray &body)
{
    const bool own_page = !exchange.has_field("Via") || exchange.has_field("X-Squid-Error");
    if (status < 400 || !own_page || QJsonDocument::fromJson(body).isObject()) {
        return;
    }
    if (status >= 500) {
        fail_lookup(
            QStringLiteral("o proxy falhou ao se conectar ao serviço (código HTTP %1 do proxy)")
                .arg(status));
    }
    // Given a user and a password, a proxy's own 407 refuses them (a 401 too, as tinyproxy's).
    if (status == 407) {
        fail_lookup(with_password ? QStringLiteral("o proxy recusou o usuário e a senha")
                                  : QStringLiteral("o proxy pede autenticação"));
    }
    if (status == 401 && with_password) {
        fail_lookup(QStringLiteral("o proxy recusou o usuário e a senha (código HTTP %1 do proxy)")
                        .arg(status));
    }
    fail_lookup(QStringLiteral("o proxy recusou a consulta (código HTTP %1 do proxy)").arg(status));
}

} // namespace

void fail_lookup(const QString &description)
{
    throw request_failure(QStringLiteral("falha na consulta: %1").arg(description).toStdString());
}

lookup_abandoned::lookup_abandoned()
    : request_failure("falha na consulta: o programa foi encerrado durante a consulta")
{
}

QUrl weather_link(const QString &cidade, const service_settings &settings)
{
    const QByteArray link = settings.origin
        + "/data/2.5/weather?q=" + QUrl::toPercentEncoding(cidade) + "&appid=" + settings.api_key;
    return QUrl::fromEncoded(link, QUrl::StrictMode);
}

QJsonObject decode_answer(const QByteArray &body, int status)
{
    // An error page of a server on the way (a gateway's 502) is told by its status, the one
    // fact in it that helps.
    const QString answer = status >= 400
        ? QStringLiteral("a resposta do serviço (código HTTP %1)").arg(status)
        : QStringLiteral("a resposta do serviço");
    if (body.trimmed().isEmpty()) {
        fail_lookup(QStringLiteral("%1 veio vazia, sem JSON").arg(answer));
    }
    // What JSON can begin with. Qt's word for an answer that begins otherwise (an HTML page)
    // changed in Qt 6.11, from an invalid value to an invalid number: the program says the same
    // on every Qt.
    const auto broken = [&answer](QJsonParseError::ParseError fault, qsizetype byte) {
        fail_lookup(QStringLiteral("%1 não é JSON: %2 perto do byte %3")
                        .arg(answer, json_fault(fault))
                        .arg(byte));
    };
    const qsizetype start = std::string_view(body.constData(), body.size()).find_first_not_of(" \t\n\r");
    if (std::string_view("{[\"-0123456789tfn").find(body.at(start)) == std::string_view::npos) {
        broken(QJsonParseError::IllegalValue, start + 1);
    }
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(body, &error);
    // Qt reads only an object or an array at the top: a lone string, number or null is JSON
    // all the same, only not an object.
    if (error.error == QJsonParseError::IllegalValue
        && QJsonDocument::fromJson('[' + body + ']').isArray()) {
        fail_lookup(QStringLiteral("%1 não é um objeto JSON").arg(answer));
    }
    if (error.error != QJsonParseError::NoError) {
        broken(error.error, std::max(error.offset, 1));
    }
    if (!document.isObject()) {
        fail_lookup(QStringLiteral("%1 não é um objeto JSON").arg(answer));
    }
    return document.object();
}

QJsonObject fetch_weather(
    const QString &cidade, const service_settings &settings, const request_limits &limits)
{
    const QUrl link = weather_link(cidade, settings);
    proxy_route route = proxy_for(link, settings.proxies);
    QByteArray desktop;
    if (route.how == proxy_route::way::desktop) {
        const QUrl origin = link.adjusted(QUrl::RemovePath | QUrl::RemoveQuery | QUrl::RemoveFragment);
        desktop = desktop_proxy(origin, limits.stall_ms, settings.desktop_proxy_helper);
        const std::optional<named_proxy> named = read_proxy(desktop);
        // A proxy must not be silently bypassed.
        if (!desktop.isEmpty() && !named) {
            fail_lookup(
                QStringLiteral("a configuração de proxy do sistema pede um proxy que o programa "
                               "não sabe usar"));
        }
        route = named ? proxy_route {proxy_route::way::named, *named} : proxy_route {};
    }
    exchange exchange(limits, route, link, desktop);
    long status = 0;
    const QByteArray body = exchange.run(link, status);
    // A plain http:// request goes to an HTTP proxy whole, and its answer may be the proxy's.
    if (route.how == proxy_route::way::named && !route.proxy.socks && link.scheme() == u"http") {
        fail_on_proxy_page(exchange, !route.proxy.user.isEmpty(), status, body);
    }
    return decode_answer(body, int(status));
}

QJsonObject fetch_weather(const QString &cidade)
{
    try {
        return fetch_weather(cidade, load_settings());
    } catch (const settings_error &error) {
        throw request_failure(error.what());
    }
}
