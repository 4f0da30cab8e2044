#include "request.h"

#include "failure_words.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QFile>
#include <QJsonDocument>
#include <QLoggingCategory>
#include <QNetworkAccessManager>
#include <QNetworkProxyFactory>
#include <QNetworkReply>
#include <QPointer>
#include <QSslError>
#include <QThread>
#include <QTimer>

#include <memory>
#include <string_view>

#include <unistd.h>

namespace {

constexpr qint64 read_chunk = 64 * 1024;

// One manager for the whole run keeps its network thread; cookies are off per request, so
// nothing of one answer reaches the next request.
QPointer<QNetworkAccessManager> shared_manager;

QNetworkAccessManager &manager()
{
    if (!shared_manager) {
        // Qt's own lines about a lookup (a redirect loop among them) would stand beside the
        // program's one line on standard error, during the lookup or after it, from the network
        // thread; they are off for the whole run. QT_LOGGING_RULES still turns them on, for
        // whoever looks into Qt itself.
        QLoggingCategory::setFilterRules(QStringLiteral("qt.network*=false"));
        shared_manager = new QNetworkAccessManager(QCoreApplication::instance());
        // Gone before the application's own teardown: its network thread, ending later, would
        // close its TLS connections without a TLS back-end, and Qt would say so.
        qAddPostRoutine([] { delete shared_manager; });
    }
    return *shared_manager;
}

QNetworkRequest weather_request(const QUrl &link, const request_limits &limits)
{
    QNetworkRequest request(link);
    request.setAttribute(
        QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::SameOriginRedirectPolicy);
    request.setAttribute(QNetworkRequest::CookieLoadControlAttribute, QNetworkRequest::Manual);
    request.setAttribute(QNetworkRequest::CookieSaveControlAttribute, QNetworkRequest::Manual);
    // Past the body limit, Qt stops inflating a body at the ratios only a compression bomb
    // has, before it holds the whole of it; below that ratio the limit is checked here.
    // Qt reports a bomb as it does a corrupted body.
    request.setDecompressedSafetyCheckThreshold(limits.body_bytes);
    // HTTP/1.1 only: Qt sets no bound on an HTTP/2 answer's header blocks, and a server's flood
    // of them froze the window for minutes and took gigabytes, where HTTP/1.1's reader keeps
    // to its own limits. One GET of a small answer gains nothing from HTTP/2.
    request.setAttribute(QNetworkRequest::Http2AllowedAttribute, false);
    return request;
}

// An HTTP error status still carries the service's answer. Qt documents the errors it gives
// such a status as the content errors (201 to 299) and the server errors (401 to 499), and a
// 400 as an invalid operation; any other error is the exchange's own, a proxy's demand for a
// password (407) and a body that failed to come whole after a 200 among them.
bool carries_answer(const QNetworkReply &reply)
{
    const int error = reply.error();
    if (error == QNetworkReply::NoError) {
        return true;
    }
    const QVariant status = http_status(reply);
    if (!status.isValid() || status.toInt() < 400) {
        return false;
    }
    return (error >= QNetworkReply::ContentAccessDenied
               && error <= QNetworkReply::UnknownContentError)
        || (error >= QNetworkReply::InternalServerError
            && error <= QNetworkReply::UnknownServerError)
        || error == QNetworkReply::ProtocolInvalidOperationError;
}

[[noreturn]] void fail(const QString &description)
{
    throw request_failure(QStringLiteral("falha na consulta: %1").arg(description).toStdString());
}

// The application's quitting ends every event loop, a lookup's too.
[[noreturn]] void fail_on_quit()
{
    fail(QStringLiteral("o programa foi encerrado durante a consulta"));
}

// The process's resident memory, as the kernel counts it.
qint64 resident_bytes()
{
    QFile statm(QStringLiteral("/proc/self/statm"));
    if (!statm.open(QIODevice::ReadOnly)) {
        return 0;
    }
    const QList<QByteArray> pages = statm.readAll().split(' ');
    return pages.value(1).toLongLong() * sysconf(_SC_PAGESIZE);
}

// Where the environment names no proxy, Qt's own choice: the application's, or the desktop's.
// Qt asks the desktop's configuration and waits for it, and libproxy may look the service's
// name up (for a no_proxy of addresses) or fetch a PAC file meanwhile: asked on a thread of its
// own, so that the window goes on, and a question never answered is told at the stall. Qt is
// then given the answer, and asks nothing itself.
QNetworkProxy qt_proxy(const QUrl &link, const request_limits &limits)
{
    const auto answer = std::make_shared<QNetworkProxy>(QNetworkProxy::NoProxy);
    QThread *const asking = QThread::create([answer, link] {
        const QList<QNetworkProxy> proxies
            = QNetworkProxyFactory::proxyForQuery(QNetworkProxyQuery(link));
        if (!proxies.isEmpty()) {
            *answer = proxies.first();
        }
    });
    // A thread still asking when the lookup gives up goes on, and goes once it is answered.
    QObject::connect(asking, &QThread::finished, asking, &QObject::deleteLater);
    QEventLoop loop;
    // Neither end: the application is quitting, which ends every event loop.
    enum class end { none, answered, stalled } ended = end::none;
    QObject::connect(asking, &QThread::finished, &loop, [&] {
        ended = end::answered;
        loop.quit();
    });
    QTimer::singleShot(limits.stall_ms, Qt::PreciseTimer, &loop, [&] {
        ended = end::stalled;
        loop.quit();
    });
    asking->start();
    loop.exec();
    if (ended == end::none) {
        fail_on_quit();
    }
    if (ended == end::stalled) {
        fail(QStringLiteral("a configuração de proxy do sistema ficou %1 sem responder")
                 .arg(seconds(limits.stall_ms)));
    }
    return *answer;
}

// A plain http:// request through a proxy that could not reach the service gets the proxy's
// own error page, which a proxy does not mark as passed on (Via), or, as squid does, marks as
// its own error (X-Squid-Error) beside its Via: never the service's answer.
void refuse_proxy_page(const QNetworkReply &reply, const QNetworkProxy &proxy, bool proxied,
    const QByteArray &body)
{
    const int status = http_status(reply).toInt();
    const bool own_page = !reply.hasRawHeader("Via") || reply.hasRawHeader("X-Squid-Error");
    if (!proxied || reply.url().scheme() != u"http" || status < 400 || !own_page
        || QJsonDocument::fromJson(body).isObject()) {
        return;
    }
    if (status >= 500) {
        fail(QStringLiteral("o proxy falhou ao se conectar ao serviço (resposta %1 do proxy)")
                 .arg(status));
    }
    // Given a user and a password, a proxy's own 401 or 407 refuses them.
    if ((status == 401 || status == 407) && !proxy.user().isEmpty()) {
        fail(QStringLiteral("o proxy recusou o usuário e a senha (resposta %1 do proxy)")
                 .arg(status));
    }
    fail(QStringLiteral("o proxy recusou a consulta (resposta %1 do proxy)").arg(status));
}

// Reads the body as it comes, so that an answer over the limit is cut off, never held whole.
// Sets reached_proxy once a connection to the proxy is made or used.
QByteArray receive(QNetworkReply &reply, const request_limits &limits, const QNetworkProxy &proxy,
    bool &reached_proxy)
{
    const bool proxied = proxy.type() != QNetworkProxy::NoProxy;
    QList<QSslError> certificate_errors;
    QByteArray body;
    enum class cut { none, too_large, stalled, too_slow, too_much_memory } cut_off = cut::none;
    QEventLoop loop;
    // Any other end of the loop is the application's quitting, which ends every event loop.
    bool ended = false;
    const auto end = [&] {
        ended = true;
        loop.quit();
    };
    const auto cut_short = [&](cut reason) {
        cut_off = reason;
        end();
    };
    // Qt's own transfer timeout runs on a coarse timer, which fires up to 5 % early, and the
    // message says the time has passed: both limits are precise timers of this function's.
    QTimer stall;
    stall.setSingleShot(true);
    stall.setTimerType(Qt::PreciseTimer);
    QObject::connect(&stall, &QTimer::timeout, &loop, [&] { cut_short(cut::stalled); });
    const auto restart_stall = [&] {
        stall.start(limits.stall_ms);
    };
    const auto take_body = [&] {
        restart_stall();
        body += reply.readAll();
        if (body.size() > limits.body_bytes) {
            cut_short(cut::too_large);
        }
    };
    // A head that Qt stopped reading (past 100 fields, a field without a colon) it gives as
    // one of no field at all, and then waits: the service's answers have fields.
    bool head_read = false;
    QObject::connect(&reply, &QNetworkReply::metaDataChanged, &loop, [&] {
        head_read = !reply.rawHeaderList().isEmpty();
        restart_stall();
        if (reply.header(QNetworkRequest::ContentLengthHeader).toLongLong() > limits.body_bytes) {
            cut_short(cut::too_large);
        }
    });
    QObject::connect(&reply, &QNetworkReply::readyRead, &loop, take_body);
    // Qt connects once it has the server's address, or sends the request on a connection it
    // has: until either, a stall is the lookup of the name.
    bool connecting = false;
    const auto reached_peer = [&] {
        connecting = true;
        reached_proxy = proxied;
        restart_stall();
    };
    QObject::connect(&reply, &QNetworkReply::socketStartedConnecting, &loop, reached_peer);
    QObject::connect(&reply, &QNetworkReply::requestSent, &loop, reached_peer);
    QObject::connect(&reply, &QNetworkReply::encrypted, &loop, restart_stall);
    QObject::connect(&reply, &QNetworkReply::redirected, &loop, restart_stall);
    QObject::connect(&reply, &QNetworkReply::sslErrors, &loop,
        [&](const QList<QSslError> &errors) { certificate_errors = errors; });
    QObject::connect(&reply, &QNetworkReply::finished, &loop, end);
    // Qt does not always finish a reply after a failure of its own (a body that fails to
    // decode), so the run ends at the error; an HTTP error status waits for its body.
    QObject::connect(&reply, &QNetworkReply::errorOccurred, &loop, [&] {
        if (!carries_answer(reply)) {
            end();
        }
    });
    // Qt reads a proxy's answer to the CONNECT of a tunnel whole before it tells anything,
    // without a bound (header lines without end took 645 MiB in 10 s), on its own thread: the
    // process's resident memory is the one measure of it there is.
    QTimer memory;
    const qint64 memory_at_start = resident_bytes();
    QObject::connect(&memory, &QTimer::timeout, &loop, [&] {
        if (resident_bytes() - memory_at_start > limits.memory_bytes) {
            cut_short(cut::too_much_memory);
        }
    });
    memory.start(50);
    QTimer deadline;
    deadline.setSingleShot(true);
    deadline.setTimerType(Qt::PreciseTimer);
    QObject::connect(&deadline, &QTimer::timeout, &loop, [&] { cut_short(cut::too_slow); });
    deadline.start(limits.deadline_ms);
    restart_stall();
    if (!reply.isFinished()) {
        loop.exec();
        if (!ended) {
            fail_on_quit();
        }
    }
    // Through a proxy, what was sent or never came is the proxy's or the service's.
    const QString sender
        = proxied ? QStringLiteral("o proxy ou o serviço") : QStringLiteral("o serviço");
    // The reply is left as it is: deleting it ends the transfer, and aborting a reply that
    // has failed already makes Qt complain on standard error.
    const auto fail_if_cut_off = [&] {
        switch (cut_off) {
        case cut::none:
            return;
        case cut::too_large:
            fail(QStringLiteral("a resposta passa de %1").arg(size(limits.body_bytes)));
        case cut::stalled:
            if (!connecting) {
                fail(QStringLiteral("o nome do servidor %1 não foi resolvido em %2")
                         .arg(proxied ? QStringLiteral("do proxy") : QStringLiteral("do serviço"),
                             seconds(limits.stall_ms)));
            }
            // A length Qt cannot read (0x61, past 2^63) it takes for none, and waits for the
            // connection's end.
            if (head_read && reply.hasRawHeader("Content-Length")
                && !reply.header(QNetworkRequest::ContentLengthHeader).isValid()) {
                fail(QStringLiteral("a resposta do serviço traz um Content-Length que não é um "
                                    "tamanho, e ele ficou %1 sem fechar a conexão")
                         .arg(seconds(limits.stall_ms)));
            }
            // Qt tells nothing of the bytes of a head it could not read: that none came and that
            // they came unreadable are one to it.
            fail(QStringLiteral("%1 ficou %2 %3")
                     .arg(sender, seconds(limits.stall_ms),
                         head_read ? QStringLiteral("sem responder")
                             : QStringLiteral("sem mandar um cabeçalho de resposta que o programa "
                                              "consiga ler")));
        case cut::too_slow:
            fail(QStringLiteral("o serviço levou mais de %1 para responder")
                     .arg(seconds(limits.deadline_ms)));
        case cut::too_much_memory:
            fail(QStringLiteral("%1 mandou dados sem fim: a consulta passou de %2 de memória")
                     .arg(sender, size(limits.memory_bytes)));
        }
    };
    fail_if_cut_off();
    if (!carries_answer(reply)) {
        fail(describe_failure(reply, certificate_errors, proxy, proxied));
    }
    // Qt takes an interim answer other than 100 Continue (102 Processing, 103 Early Hints, as a
    // CDN in front of the service sends) for the final one, and ends the reply there.
    const int status = http_status(reply).toInt();
    if (status >= 100 && status < 200) {
        fail(QStringLiteral("o serviço mandou uma resposta provisória (HTTP %1) antes da final, "
                            "que o Qt não lê")
                 .arg(status));
    }
    take_body();
    fail_if_cut_off();
    refuse_proxy_page(reply, proxy, proxied, body);
    return body;
}

} // namespace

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
        ? QStringLiteral("a resposta do serviço (status HTTP %1)").arg(status)
        : QStringLiteral("a resposta do serviço");
    if (body.trimmed().isEmpty()) {
        fail(QStringLiteral("%1 veio vazia, sem JSON").arg(answer));
    }
    // What JSON can begin with. Qt's word for an answer that begins otherwise (an HTML page)
    // changed in Qt 6.11, from an invalid value to an invalid number: the program says the same
    // on every Qt.
    const auto broken = [&answer](QJsonParseError::ParseError fault, qsizetype byte) {
        fail(QStringLiteral("%1 não é JSON: %2 perto do byte %3")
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
        fail(QStringLiteral("%1 não é um objeto JSON").arg(answer));
    }
    if (error.error != QJsonParseError::NoError) {
        broken(error.error, std::max(error.offset, 1));
    }
    if (!document.isObject()) {
        fail(QStringLiteral("%1 não é um objeto JSON").arg(answer));
    }
    return document.object();
}

QJsonObject fetch_weather(
    const QString &cidade, const service_settings &settings, const request_limits &limits)
{
    const QUrl link = weather_link(cidade, settings);
    QNetworkProxy proxy = proxy_for(link, settings.proxies);
    if (proxy.type() == QNetworkProxy::DefaultProxy) {
        proxy = qt_proxy(link, limits);
    }
    manager().setProxy(proxy);
    QNetworkRequest request = weather_request(link, limits);
    // The proxy's password with the first request: Qt puts a proxy's own headers on the CONNECT
    // of an https:// lookup only, so a plain http:// request through the proxy carries it.
    if (link.scheme() == u"http" && proxy.hasRawHeader("Proxy-Authorization")) {
        request.setRawHeader("Proxy-Authorization", proxy.rawHeader("Proxy-Authorization"));
    }
    const std::unique_ptr<QNetworkReply> reply(manager().get(request));
    reply->setReadBufferSize(read_chunk);
    bool reached_proxy = false;
    try {
        const QByteArray body = receive(*reply, limits, proxy, reached_proxy);
        return decode_answer(body, http_status(*reply).toInt());
    } catch (const request_failure &) {
        // Qt keeps a connection that failed for the next lookup to the same place, and a tunnel
        // that a proxy refused or closed then never answers: after a failure through a proxy,
        // the next lookup starts anew. Only there: the clearing waits up to 5 s for Qt's network
        // thread, which a service's flood keeps busy and a name lookup holds.
        if (reached_proxy) {
            manager().clearConnectionCache();
        }
        throw;
    }
}

QJsonObject fetch_weather(const QString &cidade)
{
    try {
        return fetch_weather(cidade, load_settings());
    } catch (const settings_error &error) {
        throw request_failure(error.what());
    }
}
