#include "capture.h"
#include "fixtures.h"
#include "gzip.h"
#include "peers.h"
#include "report.h"
#include "request.h"
#include "sandbox.h"
#include "silent_resolver.h"
#include "standin.h"

#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QScopeGuard>
#include <QSslKey>
#include <QTcpServer>
#include <QTest>
#include <QThread>
#include <QTimer>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <thread>

Q_DECLARE_METATYPE(stand_in_answer)

// The rows that meet nginx, tinyproxy or openssl s_server, where the build found them not.
#ifdef CLIMA_NGINX
#define NEEDS_PEERS()
#else
#define NEEDS_PEERS() QSKIP("needs nginx, tinyproxy and openssl: scripts/setup test installs them")
#endif

namespace {

// The lookups' limits, and the times as the messages write them: short enough for slow servers
// to cost the tests little, long enough for a loaded machine. A slow one (an emulated CPU) runs
// CTest with CLIMA_TIME_FACTOR, which makes each limit that many times longer.
struct timing
{
    int stall_ms;
    int deadline_ms;
    QString stall;
    QString deadline;
};
// The factors CI runs, written out; any other's times in whole seconds and tenths, as 400 and
// 900 ms times a whole number always are.
timing timing_for(int factor)
{
    if (factor == 1) {
        return {400, 900, QStringLiteral("0,4 s"), QStringLiteral("0,9 s")};
    }
    if (factor == 4) {
        return {1600, 3600, QStringLiteral("1,6 s"), QStringLiteral("3,6 s")};
    }
    const auto written = [](int ms) {
        const QString tenths = ms % 1000 ? u',' + QString::number(ms % 1000 / 100) : QString();
        return QString::number(ms / 1000) + tenths + QStringLiteral(" s");
    };
    return {400 * factor, 900 * factor, written(400 * factor), written(900 * factor)};
}
const timing this_run
    = timing_for(std::max(1, qEnvironmentVariableIntValue("CLIMA_TIME_FACTOR")));
const request_limits limits {this_run.stall_ms, this_run.deadline_ms, 1024 * 1024};

const QString stall_time = this_run.stall;
const QString stalled = QStringLiteral("falha na consulta: o serviço ficou %1 sem enviar um "
                                       "cabeçalho de resposta que o programa consiga ler")
                            .arg(stall_time);
const QString not_http
    = QStringLiteral("falha na consulta: a resposta do serviço não segue o protocolo HTTP");
const QString too_slow
    = QStringLiteral("falha na consulta: o serviço levou mais de %1 para responder")
          .arg(this_run.deadline);

// Two faults met both straight and behind nginx: the body cut off after half of it, and a
// redirect to the same address.
stand_in_answer cut_mid_body()
{
    stand_in_answer answer = answer_and_close(clouds);
    answer.how = stand_in_answer::kind::cut_mid_body;
    return answer;
}
const QString cut_short
    = QStringLiteral("falha na consulta: o serviço interrompeu a resposta antes do fim");

stand_in_answer redirect_loop()
{
    stand_in_answer answer = answer_and_close({}, 302);
    answer.headers.emplaceBack("Location", "/data/2.5/weather?q=Porto");
    return answer;
}
const QString looped
    = QStringLiteral("falha na consulta: o serviço redirecionou a consulta vezes demais");

stand_in_answer gzipped(const QByteArray &packed)
{
    stand_in_answer answer = answer_and_close(packed);
    answer.headers.emplaceBack("Content-Encoding", "gzip");
    return answer;
}

QSslConfiguration server_tls(const char *name)
{
    QFile certificate(QStringLiteral(CLIMA_TLS_DIR "/%1.pem").arg(QLatin1String(name)));
    QFile key(QStringLiteral(CLIMA_TLS_DIR "/%1.key").arg(QLatin1String(name)));
    if (!certificate.open(QIODevice::ReadOnly) || !key.open(QIODevice::ReadOnly)) {
        qFatal("no certificate or key %s in " CLIMA_TLS_DIR, name);
    }
    QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
    tls.setLocalCertificate(QSslCertificate(&certificate));
    tls.setPrivateKey(QSslKey(&key, QSsl::Ec));
    return tls;
}

// A server on a thread of its own, for floods as fast as the client reads them, which a server
// on the test's own thread could not keep up while the lookup waits: its one connection gets
// start, then repeated without end, until the client closes it (or, bounding the test where
// the client never does, for ten deadlines).
class flood_server
{
public:
    flood_server(const QByteArray &start, const QByteArray &repeated)
    {
        sockaddr_in address {};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        if (::bind(listener, reinterpret_cast<sockaddr *>(&address), length) != 0
            || ::listen(listener, 1) != 0
            || ::getsockname(listener, reinterpret_cast<sockaddr *>(&address), &length) != 0) {
            return;
        }
        bound = ntohs(address.sin_port);
        const QByteArray chunk = repeated.repeated(64 * 1024 / repeated.size());
        flood = std::thread([this, start, chunk] {
            const auto ends
                = std::chrono::steady_clock::now() + std::chrono::milliseconds(10 * limits.deadline_ms);
            const auto left = [ends] {
                const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(
                    ends - std::chrono::steady_clock::now());
                return int(std::max<std::chrono::milliseconds::rep>(0, ms.count()));
            };
            pollfd waiting {listener, POLLIN, 0};
            if (::poll(&waiting, 1, left()) != 1) {
                return;
            }
            const int connection = ::accept(listener, nullptr, nullptr);
            char request[4096];
            if (::recv(connection, request, sizeof request, 0) > 0
                && ::send(connection, start.constData(), start.size(), MSG_NOSIGNAL) > 0) {
                pollfd writable {connection, POLLOUT, 0};
                while (::poll(&writable, 1, left()) == 1) {
                    if (::send(connection, chunk.constData(), chunk.size(),
                            MSG_NOSIGNAL | MSG_DONTWAIT)
                            < 0
                        && errno != EAGAIN) {
                        closed = true;
                        break;
                    }
                }
            }
            ::close(connection);
        });
    }
    ~flood_server()
    {
        stop();
        ::close(listener);
    }
    flood_server(const flood_server &) = delete;
    flood_server &operator=(const flood_server &) = delete;

    quint16 port() const { return bound; } // 0 where it could not listen

    // Waits for the flood's end: true where the client closed its connection.
    bool closed_by_the_client()
    {
        stop();
        return closed;
    }

private:
    void stop()
    {
        if (flood.joinable()) {
            flood.join();
        }
    }

    int listener = ::socket(AF_INET, SOCK_STREAM, 0);
    quint16 bound = 0;
    bool closed = false; // written by the flood's thread, read once it has ended
    std::thread flood;
};

// A listening socket on loopback whose queue of connections is full: the kernel drops every
// SYN to it unanswered, as a firewall that drops them would. port 0 takes a free one.
class black_hole
{
public:
    explicit black_hole(const char *address, quint16 port = 0)
    {
        sockaddr_in where {};
        where.sin_family = AF_INET;
        where.sin_port = htons(port);
        inet_pton(AF_INET, address, &where.sin_addr);
        socklen_t length = sizeof where;
        const auto *name = reinterpret_cast<sockaddr *>(&where);
        // A queue of length 0 holds one connection: the filler's.
        if (::bind(listener, name, length) != 0 || ::listen(listener, 0) != 0
            || ::getsockname(listener, reinterpret_cast<sockaddr *>(&where), &length) != 0
            || ::connect(filler, name, length) != 0) {
            return;
        }
        bound = ntohs(where.sin_port);
    }
    ~black_hole()
    {
        ::close(filler);
        ::close(listener);
    }
    black_hole(const black_hole &) = delete;
    black_hole &operator=(const black_hole &) = delete;

    quint16 port() const { return bound; } // 0 where it could not listen

private:
    int listener = ::socket(AF_INET, SOCK_STREAM, 0);
    int filler = ::socket(AF_INET, SOCK_STREAM, 0);
    quint16 bound = 0;
};

// The failure's message, or an empty text when the answer was taken.
QString failure_of(const std::function<void()> &lookup)
{
    try {
        lookup();
        return {};
    } catch (const request_failure &failure) {
        return QString::fromUtf8(failure.what());
    }
}

} // namespace

class tst_request : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void request_on_the_wire_data();
    void request_on_the_wire();
    void answers_data();
    void answers();
    void not_json_data();
    void not_json();
    void exchanges_data();
    void exchanges();
    void header_floods_data();
    void header_floods();
    void proxy_answer_flood();
    void interim_answers_data();
    void interim_answers();
    void through_nginx_data();
    void through_nginx();
    void handshakes_data();
    void handshakes();
    void body_over_the_limit_data();
    void body_over_the_limit();
    void redirect_within_origin();
    void warning_after_a_lookup_inside_a_lookup();
    void redirect_elsewhere();
    void ended_before_the_request_data();
    void ended_before_the_request();
    void name_answered_late();
    void abandoned_on_quitting();
    void second_address_answers();
    void no_cookies_kept();
    void through_a_proxy_data();
    void through_a_proxy();
    void proxy_from_the_environment_data();
    void proxy_from_the_environment();
    void proxy_password_first_data();
    void proxy_password_first();
    void proxy_refuses_every_connect_data();
    void proxy_refuses_every_connect();
    void ipv6_service_through_a_proxy();
    void certificates_data();
    void certificates();
    void refused_by_openssl_data();
    void refused_by_openssl();
    void no_key();

private:
    // Looks cidade up with the test's limits; the failure's message, or empty on success.
    QString fetch(const QString &cidade, QJsonObject &informacao,
        const request_limits &bounds = limits);
    QString fetch(const QString &cidade);
    void expect_failure(const QString &message, const QString &mentions);

    sandbox home;
    stand_in_answer next = answer_and_close(clouds);
    // A server whose queue of connections is full: it never answers a SYN.
    const black_hole unanswered {"127.0.0.1"};
    stand_in_service service {[this](const recorded_request &) {
        return next;
    }};
    // nginx in front of the stand-in: TLS 1.3 offering HTTP/2 and gzip, and naming the
    // protocol its client spoke in a header to the stand-in; a server that speaks only TLS 1.1,
    // and a plain HTTP port.
    peer_process nginx;
    quint16 http2_port = 0, old_tls_port = 0, plain_port = 0;
    // tinyproxy: passing requests on to the stand-in, asking a password, with no way to the
    // service, and allowing no tunnel to port 443.
    QMap<QString, quint16> tinyproxy_ports;
    std::vector<std::unique_ptr<peer_process>> tinyproxies;
};

void tst_request::initTestCase()
{
    QVERIFY(service.listen());
    // The tests' own authority, as OpenSSL's variable names it.
    qputenv("SSL_CERT_FILE", CLIMA_TLS_DIR "/ca.pem");

#ifndef CLIMA_NGINX
    return;
#else
    http2_port = free_port();
    old_tls_port = free_port();
    plain_port = free_port();
    const QByteArray tls = "ssl_certificate " CLIMA_TLS_DIR "/loopback.pem;\n"
                           "ssl_certificate_key " CLIMA_TLS_DIR "/loopback.key;\n";
    const QByteArray upstream
        = "location / { proxy_pass http://127.0.0.1:" + QByteArray::number(service.port())
        + "; proxy_set_header X-Client-Protocol $server_protocol; }\n";
    const QByteArray nginx_config = "daemon off;\nmaster_process off;\npid nginx.pid;\n"
                                    "error_log error.log;\nevents { worker_connections 64; }\n"
                                    "http {\naccess_log off;\n"
                                    "client_body_temp_path body; proxy_temp_path proxy;\n"
                                    "fastcgi_temp_path fastcgi; uwsgi_temp_path uwsgi;\n"
                                    "scgi_temp_path scgi;\n"
                                    "server { listen 127.0.0.1:"
        + QByteArray::number(http2_port) + " ssl http2;\n" + tls
        + "ssl_protocols TLSv1.3;\ngzip on; gzip_types application/json;\n" + upstream
        + "}\nserver { listen 127.0.0.1:" + QByteArray::number(old_tls_port) + " ssl;\n" + tls
        + "ssl_protocols TLSv1.1; ssl_ciphers DEFAULT@SECLEVEL=0;\n" + upstream
        + "}\nserver { listen 127.0.0.1:" + QByteArray::number(plain_port) + ";\n" + upstream
        + "}\n}\n";
    QString failure;
    QVERIFY2(nginx.start(QStringLiteral(CLIMA_NGINX),
                 {QStringLiteral("-c"), QStringLiteral("%1"), QStringLiteral("-p"),
                     QStringLiteral("%2"), QStringLiteral("-e"), QStringLiteral("%2/error.log")},
                 nginx_config, {http2_port, old_tls_port, plain_port}, failure),
        qPrintable(failure));

    const QByteArray to_service = "Upstream http 127.0.0.1:" + QByteArray::number(service.port());
    const QList<std::pair<QString, QByteArray>> proxies {
        {QStringLiteral("tinyproxy"), to_service},
        {QStringLiteral("tinyproxy asking a password"), to_service + "\nBasicAuth clima segredo"},
        {QStringLiteral("tinyproxy without the service"),
            "Upstream http 127.0.0.1:" + QByteArray::number(free_port())},
        {QStringLiteral("tinyproxy allowing no tunnel to 443"), to_service + "\nConnectPort 8443"},
    };
    for (const auto &[name, lines] : proxies) {
        const quint16 port = free_port();
        const QByteArray config = "Port " + QByteArray::number(port)
            + "\nListen 127.0.0.1\nAllow 127.0.0.1\nTimeout 10\nLogLevel Critical\n" + lines + '\n';
        auto proxy = std::make_unique<peer_process>();
        QVERIFY2(proxy->start(QStringLiteral(CLIMA_TINYPROXY),
                     {QStringLiteral("-d"), QStringLiteral("-c"), QStringLiteral("%1")}, config,
                     {port}, failure),
            qPrintable(failure));
        tinyproxy_ports.insert(name, port);
        tinyproxies.push_back(std::move(proxy));
    }
#endif
}

// Qt's own warnings mean a fault here; QtTest forgets this at the end of each test function.
void tst_request::init()
{
    QTest::failOnWarning(QRegularExpression(QStringLiteral(".*")));
    qputenv("CLIMA_API_KEY", api_key);
    qputenv("CLIMA_SERVICE_URL", service.address().toLatin1());
    next = answer_and_close(clouds);
}

// Standard error must stay empty: the program's own line is the only one a lookup may add.
QString tst_request::fetch(
    const QString &cidade, QJsonObject &informacao, const request_limits &bounds)
{
    capture err(stderr);
    const QString failure = failure_of([&] {
        service_settings settings = load_settings();
        settings.desktop_proxy_helper.clear();
        informacao = fetch_weather(cidade, settings, bounds);
    });
    const QByteArray written = err.text();
    if (!written.isEmpty()) {
        QTest::qFail(("standard error: " + written).constData(), __FILE__, __LINE__);
    }
    return failure;
}

QString tst_request::fetch(const QString &cidade)
{
    QJsonObject ignored;
    return fetch(cidade, ignored);
}

// The message is for standard error: it names the fault and holds neither key nor address.
void tst_request::expect_failure(const QString &message, const QString &mentions)
{
    QVERIFY2(!message.isEmpty(), "the answer was taken");
    QVERIFY2(message.contains(mentions), qPrintable(message));
    QVERIFY2(!message.contains(QString::fromLatin1(api_key)), qPrintable(message));
    QVERIFY2(!message.contains(QStringLiteral("127.0.0.1")), qPrintable(message));
    QVERIFY2(!message.contains(QStringLiteral("/data/2.5")), qPrintable(message));
}

void tst_request::request_on_the_wire_data()
{
    QTest::addColumn<QString>("cidade");
    QTest::addColumn<QByteArray>("q");
    QTest::newRow("plain") << QStringLiteral("Lisboa") << QByteArray("Lisboa");
    QTest::newRow("accent and space")
        << QStringLiteral("São Paulo") << QByteArray("S%C3%A3o%20Paulo");
    QTest::newRow("reserved characters")
        << QStringLiteral("a&b=c+d#e") << QByteArray("a%26b%3Dc%2Bd%23e");
    QTest::newRow("a second parameter")
        << QStringLiteral("x&appid=evil") << QByteArray("x%26appid%3Devil");
    QTest::newRow("percent, slash, question mark")
        << QStringLiteral("100%/?x") << QByteArray("100%25%2F%3Fx");
    QTest::newRow("already encoded stays text")
        << QStringLiteral("S%C3%A3o") << QByteArray("S%25C3%25A3o");
    QTest::newRow("unreserved as they are") << QStringLiteral("A-z_0.9~") << QByteArray("A-z_0.9~");
    QTest::newRow("spaces and case kept")
        << QStringLiteral("  lisBOA ") << QByteArray("%20%20lisBOA%20");
    QTest::newRow("line break") << QStringLiteral("a\r\nb") << QByteArray("a%0D%0Ab");
    QTest::newRow("outside the BMP")
        << QStringLiteral("東京 🌧") << QByteArray("%E6%9D%B1%E4%BA%AC%20%F0%9F%8C%A7");
    QTest::newRow("empty") << QString() << QByteArray();
}

// Through fetch_weather(cidade) itself, with the settings it reads.
void tst_request::request_on_the_wire()
{
    QFETCH(QString, cidade);
    QFETCH(QByteArray, q);
    const qsizetype before = service.requests().size();

    QJsonObject informacao;
    QCOMPARE(failure_of([&] { informacao = fetch_weather(cidade); }), QString());

    QCOMPARE(informacao, QJsonDocument::fromJson(clouds).object());
    QCOMPARE(service.requests().size(), before + 1);
    const recorded_request &request = service.requests().last();
    QCOMPARE(request.line, "GET /data/2.5/weather?q=" + q + "&appid=" + api_key + " HTTP/1.1");
    QCOMPARE(request.path, QByteArray("/data/2.5/weather"));
    const QList<std::pair<QByteArray, QByteArray>> query {{"q", q}, {"appid", api_key}};
    QCOMPARE(request.query, query);
    QVERIFY(!request.raw.contains("Cookie"));
}

void tst_request::answers_data()
{
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("body");
    QTest::newRow("normal") << 200 << clouds;
    QTest::newRow("404 with a JSON object") << 404 << not_found;
    QTest::newRow("401 with a JSON object")
        << 401 << QByteArray(R"({"cod":401,"message":"Invalid API key."})");
    QTest::newRow("400 with a JSON object")
        << 400 << QByteArray(R"({"cod":"400","message":"Nothing to geocode"})");
    QTest::newRow("403 with a JSON object") << 403 << QByteArray(R"({"cod":403})");
    QTest::newRow("418 with a JSON object") << 418 << QByteArray(R"({"cod":418})");
    QTest::newRow("429 with a JSON object") << 429 << QByteArray(R"({"cod":429})");
    QTest::newRow("500 with a JSON object") << 500 << QByteArray(R"({"cod":500})");
    QTest::newRow("502 with a JSON object") << 502 << QByteArray(R"({"cod":502})");
    QTest::newRow("503 with a JSON object") << 503 << QByteArray(R"({"cod":503})");
    QTest::newRow("empty object") << 200 << QByteArray("{}");
    QTest::newRow("white space around") << 200 << QByteArray(" \r\n{\"a\":[1,{\"b\":null}]}\n ");
    QByteArray padded = R"({"pad":""})";
    padded.insert(8, QByteArray(1024 * 1024 - padded.size(), 'x'));
    QTest::newRow("exactly 1 MiB") << 200 << padded;
}

void tst_request::answers()
{
    QFETCH(int, status);
    QFETCH(QByteArray, body);
    next = answer_and_close(body, status);
    QJsonObject informacao;
    QCOMPARE(fetch(QStringLiteral("Porto"), informacao), QString());
    QCOMPARE(informacao, QJsonDocument::fromJson(body).object());
}

// Each in Portuguese, with where the JSON breaks.
void tst_request::not_json_data()
{
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QString>("message");
    const QString not_object
        = QStringLiteral("falha na consulta: a resposta do serviço não é um objeto JSON");
    const auto broken = [](const char *fault, int byte) {
        return QStringLiteral(
            "falha na consulta: a resposta do serviço não é JSON: %1 perto do byte %2")
            .arg(QString::fromUtf8(fault))
            .arg(byte);
    };
    QTest::newRow("an array") << 200 << QByteArray("[1,2]") << not_object;
    QTest::newRow("a string") << 200 << QByteArray("\"Clear\"") << not_object;
    QTest::newRow("a number") << 200 << QByteArray("42") << not_object;
    QTest::newRow("null") << 200 << QByteArray("null") << not_object;
    QTest::newRow("an HTML page") << 502
                                  << QByteArray(
                                         "<html><body><h1>502 Bad Gateway</h1></body></html>")
                                  << QStringLiteral("falha na consulta: a resposta do serviço "
                                                    "(código HTTP 502) não é JSON: há um valor "
                                                    "inválido perto do byte 1");
    QTest::newRow("an error status, no body")
        << 503 << QByteArray()
        << QStringLiteral(
               "falha na consulta: a resposta do serviço (código HTTP 503) veio vazia, sem JSON");
    QTest::newRow("an error status, a JSON array")
        << 500 << QByteArray("[]")
        << QStringLiteral(
               "falha na consulta: a resposta do serviço (código HTTP 500) não é um objeto JSON");
    QTest::newRow("garbage") << 200 << QByteArray("\x00\xff{{\x7f", 5)
                             << broken("há um valor inválido", 1);
    QTest::newRow("empty") << 200 << QByteArray()
                           << QStringLiteral(
                                  "falha na consulta: a resposta do serviço veio vazia, sem JSON");
    QTest::newRow("cut short JSON")
        << 200 << clouds.left(20) << broken("um objeto não se fecha", 20);
    QTest::newRow("invalid UTF-8") << 200 << QByteArray("{\"name\":\"\xc3\x28\"}")
                                   << broken("há texto que não é UTF-8 válido", 9);
    QTest::newRow("two objects") << 200 << QByteArray("{}{}")
                                 << broken("há mais dados depois do fim do JSON", 2);
}

void tst_request::not_json()
{
    QFETCH(int, status);
    QFETCH(QByteArray, body);
    QFETCH(QString, message);
    next = answer_and_close(body, status);
    const QString failure = fetch(QStringLiteral("Porto"));
    QCOMPARE(failure, message);
    expect_failure(failure, QStringLiteral("JSON"));
}

// How each exchange ends: the answer (an empty message), or the failure's exact message.
void tst_request::exchanges_data()
{
    QTest::addColumn<stand_in_answer>("answer");
    QTest::addColumn<QString>("message");

    QTest::newRow("gzip-encoded answer") << gzipped(gzip(clouds)) << QString();

    stand_in_answer body_drip = answer_and_close(clouds);
    body_drip.how = stand_in_answer::kind::drip_body;
    body_drip.drip_ms = limits.stall_ms / 4;
    QTest::newRow("body drip") << body_drip << too_slow;
    stand_in_answer head_drip = body_drip;
    head_drip.how = stand_in_answer::kind::drip_head;
    // The bytes of a head are progress as a body's are.
    QTest::newRow("header drip") << head_drip << too_slow;

    stand_in_answer silent;
    silent.how = stand_in_answer::kind::silent;
    QTest::newRow("silence") << silent << stalled;
    stand_in_answer body_stall = body_drip;
    body_stall.drip_ms = 2 * limits.stall_ms;
    QTest::newRow("the body stops after the head")
        << body_stall
        << QStringLiteral("falha na consulta: o serviço ficou %1 sem responder").arg(stall_time);
    // Heads sent whole, the connection kept open: a long one is read, a broken one told.
    const auto head = [](const QByteArray &lines) {
        stand_in_answer answer = answer_and_close(clouds);
        answer.how = stand_in_answer::kind::raw_kept_open;
        answer.body = lines + "Content-Length: " + QByteArray::number(clouds.size()) + "\r\n\r\n"
            + clouds;
        return answer;
    };
    QByteArray fields = "HTTP/1.1 200 OK\r\n";
    for (int i = 0; i < 101; ++i) {
        fields += "X-Field-" + QByteArray::number(i) + ": v\r\n";
    }
    QTest::newRow("101 header fields") << head(fields) << QString();
    QTest::newRow("a header field without a colon")
        << head("HTTP/1.1 200 OK\r\nBroken field\r\n") << not_http;
    stand_in_answer bad_length = answer_and_close(clouds);
    bad_length.how = stand_in_answer::kind::raw_kept_open;
    bad_length.body
        = "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Length: 0x61\r\n\r\n"
        + clouds;
    QTest::newRow("a length that is no number")
        << bad_length
        << QStringLiteral("falha na consulta: a resposta do serviço traz um Content-Length que não "
                          "é um tamanho");

    const auto raw_head = [](const QByteArray &head) {
        stand_in_answer answer;
        answer.how = stand_in_answer::kind::raw;
        answer.body = "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\n" + head;
        return answer;
    };
    QTest::newRow("two different lengths")
        << raw_head("Content-Length: 2\r\nContent-Length: 3\r\n\r\n{}")
        << QStringLiteral(
               "falha na consulta: a resposta do serviço traz dois Content-Length diferentes");
    QTest::newRow("the same length twice")
        << raw_head("Content-Length: " + QByteArray::number(clouds.size()) + "\r\nContent-Length: "
               + QByteArray::number(clouds.size()) + "\r\n\r\n" + clouds)
        << QString();
    const QByteArray chunked = "Transfer-Encoding: chunked\r\n\r\n";
    QTest::newRow("a chunk size past 2^64")
        << raw_head(chunked + "ffffffffffffffff0\r\n{}\r\n0\r\n\r\n") << not_http;
    QTest::newRow("a negative chunk size")
        << raw_head(chunked + "-61\r\n{}\r\n0\r\n\r\n") << not_http;

    // Inflated as it comes, and cut off at the limit.
    const QString over_the_limit = QStringLiteral("falha na consulta: a resposta passa de 1 MiB");
    QTest::newRow("compression bomb") << gzipped(gzip(clouds, 64 * 1024 * 1024)) << over_the_limit;
    QTest::newRow("undecodable gzip")
        << gzipped(gzip(clouds).left(12) + QByteArray(40, '\xa5'))
        << QStringLiteral("falha na consulta: a resposta compactada do serviço está corrompida");

    // Text that packs only a few times smaller: no bomb, but over the limit once inflated.
    QByteArray text;
    for (int i = 0; text.size() < 3 * 1024 * 1024; ++i) {
        text += QByteArray::number(i * 2654435761u, 36) + ',';
    }
    QTest::newRow("gzip, over the limit inflated")
        << gzipped(gzip("{\"pad\":\"" + text + "\"}")) << over_the_limit;

    QTest::newRow("redirect loop") << redirect_loop() << looped;
    // The lookup follows http:// and https:// only.
    const QString unfollowed = QStringLiteral(
        "falha na consulta: o serviço redirecionou para um endereço que não é http:// nem https://");
    for (const QByteArray location : {"file:///etc/passwd", "data:,{}"}) {
        stand_in_answer redirect = answer_and_close({}, 302);
        redirect.headers.emplaceBack("Location", location);
        QTest::newRow("redirect to " + location.left(5)) << redirect << unfollowed;
    }
    QTest::newRow("redirect without a Location")
        << answer_and_close({}, 302)
        << QStringLiteral("falha na consulta: o serviço redirecionou a consulta sem dizer para onde");
    QTest::newRow("connection cut mid-body") << cut_mid_body() << cut_short;
    stand_in_answer ssh = answer_and_close("SSH-2.0-OpenSSH_9.2\r\n");
    ssh.how = stand_in_answer::kind::raw;
    // No status line: HTTP/0.9 to curl, which it does not read.
    QTest::newRow("not HTTP") << ssh << not_http;
}

void tst_request::exchanges()
{
    QFETCH(stand_in_answer, answer);
    QFETCH(QString, message);
    next = answer;
    QJsonObject informacao;
    QCOMPARE(fetch(QStringLiteral("Porto"), informacao), message);
    if (message.isEmpty()) {
        QCOMPARE(informacao, QJsonDocument::fromJson(clouds).object());
    }
}

// The processor time the whole process has taken so far, in milliseconds.
qint64 processor_ms()
{
    rusage usage {};
    getrusage(RUSAGE_SELF, &usage);
    const auto ms = [](const timeval &time) { return qint64(time.tv_sec) * 1000 + time.tv_usec / 1000; };
    return ms(usage.ru_utime) + ms(usage.ru_stime);
}

// A head without end, sent as fast as the lookup reads it by a server on a thread of its own:
// the lookup ends at the bound of a head, long before its stall, and leaves nothing reading
// the flood. The healthy service, and another, answer the next lookups at once.
void tst_request::header_floods_data()
{
    QTest::addColumn<QByteArray>("start");
    QTest::addColumn<QByteArray>("repeated");
    QTest::newRow("a header line without end")
        << QByteArray("HTTP/1.1 200 OK\r\nX-Flood: ") << QByteArray("a");
    QTest::newRow("header fields without end")
        << QByteArray("HTTP/1.1 200 OK\r\n") << QByteArray("a: b\r\n");
}

void tst_request::header_floods()
{
    QFETCH(QByteArray, start);
    QFETCH(QByteArray, repeated);
    flood_server flood(start, repeated);
    QVERIFY(flood.port() != 0);
    qputenv("CLIMA_SERVICE_URL", QStringLiteral("http://127.0.0.1:%1").arg(flood.port()).toLatin1());
    QCOMPARE(fetch(QStringLiteral("Porto")),
        QStringLiteral("falha na consulta: o serviço enviou um cabeçalho de resposta de mais de "
                       "100 KiB"));
    // Nothing goes on reading the flood: the lookup closed its connection, and the process
    // idles while events are delivered.
    QVERIFY(flood.closed_by_the_client());
    constexpr int watched_ms = 300;
    const qint64 before = processor_ms();
    QTest::qWait(watched_ms);
    const qint64 spent = processor_ms() - before;
    QVERIFY2(spent < watched_ms / 4, qPrintable(QStringLiteral("%1 ms of processor time").arg(spent)));

    qputenv("CLIMA_SERVICE_URL", service.address().toLatin1());
    QCOMPARE(fetch(QStringLiteral("Porto")), QString());
    stand_in_service other([](const recorded_request &) { return answer_and_close(clouds); });
    QVERIFY(other.listen());
    qputenv("CLIMA_SERVICE_URL", other.address().toLatin1());
    QCOMPARE(fetch(QStringLiteral("Porto")), QString());
}

// A proxy that answers the CONNECT of an https:// lookup with header lines without end: the
// lookup ends at the bound of a head, long before its stall.
void tst_request::proxy_answer_flood()
{
    const flood_server proxy("HTTP/1.1 200 Connection established\r\n",
        "X-Flood: " + QByteArray(100, 'a') + "\r\n");
    QVERIFY(proxy.port() != 0);
    qputenv("CLIMA_SERVICE_URL", "https://weather.test");
    const proxy_environment proxies(
        QStringLiteral("https_proxy=http://127.0.0.1:%1;no_proxy=").arg(proxy.port()));
    QCOMPARE(fetch(QStringLiteral("Porto")),
        QStringLiteral("falha na consulta: o proxy enviou um cabeçalho de resposta de mais de "
                       "100 KiB"));
}

// Interim answers before the final one, as a CDN in front of a service sends them: the final
// answer is read, whatever the interim one.
void tst_request::interim_answers_data()
{
    QTest::addColumn<QByteArray>("interim");
    QTest::newRow("100 Continue") << QByteArray("HTTP/1.1 100 Continue\r\n\r\n");
    QTest::newRow("102 Processing") << QByteArray("HTTP/1.1 102 Processing\r\n\r\n");
    QTest::newRow("103 Early Hints")
        << QByteArray("HTTP/1.1 103 Early Hints\r\nLink: </a.css>; rel=preload\r\n\r\n");
}

void tst_request::interim_answers()
{
    QFETCH(QByteArray, interim);
    next = answer_and_close(interim + "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Length: "
        + QByteArray::number(clouds.size()) + "\r\n\r\n" + clouds);
    next.how = stand_in_answer::kind::raw;
    QJsonObject informacao;
    QCOMPARE(fetch(QStringLiteral("Porto"), informacao), QString());
    QCOMPARE(informacao, QJsonDocument::fromJson(clouds).object());
}

// The same faults behind nginx, as the service's own front would serve them: TLS 1.3, HTTP/2
// offered, and gzip. fetch() checks that nothing of the exchange reaches standard error.
void tst_request::through_nginx_data()
{
    QTest::addColumn<stand_in_answer>("answer");
    QTest::addColumn<QString>("message");

    QTest::newRow("answered, gzip-encoded") << answer_and_close(clouds) << QString();
    QTest::newRow("body cut mid-way") << cut_mid_body() << cut_short;
    QTest::newRow("redirect loop") << redirect_loop() << looped;
    stand_in_answer elsewhere = answer_and_close({}, 302);
    elsewhere.headers.emplaceBack("Location", "https://127.0.0.2:1/data/2.5/weather?q=Porto");
    QTest::newRow("redirect to another origin")
        << elsewhere
        << QStringLiteral("falha na consulta: o serviço redirecionou para outra origem");
    stand_in_answer silent;
    silent.how = stand_in_answer::kind::silent;
    QTest::newRow("silence") << silent << stalled;
    QTest::newRow("404 with a JSON object") << answer_and_close(not_found, 404) << QString();
}

void tst_request::through_nginx()
{
    NEEDS_PEERS();
    QFETCH(stand_in_answer, answer);
    QFETCH(QString, message);
    next = answer;
    qputenv("CLIMA_SERVICE_URL", QByteArray("https://127.0.0.1:") + QByteArray::number(http2_port));
    QJsonObject informacao;
    QCOMPARE(fetch(QStringLiteral("Porto"), informacao), message);
    if (message.isEmpty()) {
        QCOMPARE(informacao, QJsonDocument::fromJson(answer.body).object());
    }
    // HTTP/1.1 only, though nginx offers HTTP/2: one small answer gains nothing from HTTP/2.
    QVERIFY(!service.requests().isEmpty());
    QVERIFY2(service.requests().last().raw.contains("\r\nX-Client-Protocol: HTTP/1.1\r\n"),
        service.requests().last().raw.constData());
}

// Handshakes that fail before any certificate is seen.
void tst_request::handshakes_data()
{
    QTest::addColumn<QString>("port"); // of nginx's
    QTest::newRow("a plain HTTP port") << QStringLiteral("plain");
    QTest::newRow("a server that speaks only TLS 1.1") << QStringLiteral("TLS 1.1");
}

void tst_request::handshakes()
{
    NEEDS_PEERS();
    QFETCH(QString, port);
    qputenv("CLIMA_SERVICE_URL",
        QByteArray("https://127.0.0.1:")
            + QByteArray::number(port == u"plain" ? plain_port : old_tls_port));
    QCOMPARE(fetch(QStringLiteral("Porto")),
        QStringLiteral(
            "falha na consulta: o serviço não fala TLS 1.2 ou mais novo nesse endereço"));
}

void tst_request::body_over_the_limit_data()
{
    QTest::addColumn<stand_in_answer>("answer");
    QTest::addColumn<qint64>("sent_at_most"); // of the stand-in's body bytes

    constexpr qint64 streamed = 256 * 1024 * 1024;
    stand_in_answer announced;
    announced.how = stand_in_answer::kind::endless;
    announced.stream_bytes = streamed;
    QTest::newRow("announced by Content-Length") << announced << streamed / 4;
    stand_in_answer unannounced = announced;
    unannounced.announce_length = false;
    QTest::newRow("streamed without a length") << unannounced << streamed / 4;
}

void tst_request::body_over_the_limit()
{
    QFETCH(stand_in_answer, answer);
    QFETCH(qint64, sent_at_most);
    next = answer;
    // A stream of an earlier row still being written would count here.
    QTRY_COMPARE(service.streams_open(), 0);
    const qint64 before = service.body_bytes_sent();

    QCOMPARE(fetch(QStringLiteral("Porto")),
        QStringLiteral("falha na consulta: a resposta passa de 1 MiB"));

    // The transfer was cut off, not read to its end.
    QTRY_COMPARE(service.streams_open(), 0);
    QVERIFY(service.body_bytes_sent() - before <= sent_at_most);
}

// A timer that fires during a lookup may start another; Qt's messages still reach whoever
// handles them afterwards, once each.
void tst_request::warning_after_a_lookup_inside_a_lookup()
{
    next = answer_and_close(clouds);
    next.delay_ms = 100;
    QString inner = QStringLiteral("not run");
    QTimer::singleShot(0, [&] { inner = fetch(QStringLiteral("Porto")); });
    QCOMPARE(fetch(QStringLiteral("Lisboa")), QString());
    QCOMPARE(inner, QString());
    QTest::ignoreMessage(QtWarningMsg, "after the lookups");
    qWarning("after the lookups");
}

void tst_request::redirect_within_origin()
{
    bool redirected = false;
    stand_in_service moving([&](const recorded_request &request) {
        if (request.path == "/data/2.5/weather") {
            stand_in_answer answer = answer_and_close({}, 302);
            answer.headers.emplaceBack("Location", "/elsewhere");
            return answer;
        }
        redirected = true;
        return answer_and_close(clouds);
    });
    QVERIFY(moving.listen());
    qputenv("CLIMA_SERVICE_URL", moving.address().toLatin1());

    QJsonObject informacao;
    QCOMPARE(fetch(QStringLiteral("Porto"), informacao), QString());
    QCOMPARE(informacao, QJsonDocument::fromJson(clouds).object());
    QVERIFY(redirected);
}

void tst_request::redirect_elsewhere()
{
    stand_in_service other([](const recorded_request &) { return answer_and_close(clouds); });
    QVERIFY(other.listen());
    next = answer_and_close({}, 302);
    next.headers.emplaceBack("Location", other.address().toLatin1() + "/data/2.5/weather");

    QCOMPARE(fetch(QStringLiteral("Porto")),
        QStringLiteral("falha na consulta: o serviço redirecionou para outra origem"));
    QVERIFY(other.requests().isEmpty());
}

// Lookups that end before a request is sent, each told as what it met: a name the resolver
// never answers for, a SYN never answered (the server was not reached, which is not a head
// never sent), a server that takes the connection and never answers the TLS handshake (the
// stand-in's plain port, waiting for a head that never comes), a port where nothing listens,
// as the service's and as a SOCKS proxy's (which refuses the connection itself, as an HTTP
// proxy does).
void tst_request::ended_before_the_request_data()
{
    QTest::addColumn<QString>("service_url");
    QTest::addColumn<QString>("proxies"); // as proxy_environment takes them; empty for none
    QTest::addColumn<QString>("message");
    const QString loopback = QStringLiteral("http://127.0.0.1:%1");
    QTest::newRow("a name never resolved")
        << QStringLiteral("http://silent.test") << QString()
        << QStringLiteral("falha na consulta: o nome do servidor do serviço não foi resolvido em %1")
               .arg(stall_time);
    QTest::newRow("a SYN never answered")
        << loopback.arg(unanswered.port()) << QString()
        << QStringLiteral("falha na consulta: o servidor do serviço não foi alcançado em %1")
               .arg(stall_time);
    QTest::newRow("a TLS handshake never finished")
        << QStringLiteral("https://127.0.0.1:%1").arg(service.port()) << QString()
        << QStringLiteral("falha na consulta: o serviço ficou %1 sem concluir a negociação TLS")
               .arg(stall_time);
    QTest::newRow("a connection refused")
        << loopback.arg(free_port()) << QString()
        << QStringLiteral("falha na consulta: o serviço recusou a conexão");
    QTest::newRow("a SOCKS proxy down")
        << service.address() << QStringLiteral("http_proxy=socks5://127.0.0.1:%1").arg(free_port())
        << QStringLiteral("falha na consulta: o proxy recusou a conexão");
}

void tst_request::ended_before_the_request()
{
    QFETCH(QString, service_url);
    QFETCH(QString, proxies);
    QFETCH(QString, message);
    QVERIFY(unanswered.port() != 0);
    qputenv("CLIMA_SERVICE_URL", service_url.toLatin1());
    std::optional<proxy_environment> proxied;
    if (!proxies.isEmpty()) {
        proxied.emplace(proxies);
    }
    QCOMPARE(fetch(QStringLiteral("Porto")), message);
}

// The name's answer comes after the stall: the lookup has ended, and nothing of it, on standard
// error or to the service, follows the answer.
void tst_request::name_answered_late()
{
    qputenv("CLIMA_SERVICE_URL", QStringLiteral("http://late.test:%1").arg(service.port()).toLatin1());
    const qsizetype before = service.requests().size();
    const int answered = late_answers_given();
    QCOMPARE(fetch(QStringLiteral("Porto")),
        QStringLiteral("falha na consulta: o nome do servidor do serviço não foi resolvido em %1")
            .arg(stall_time));
    capture err(stderr);
    // One answer or two: curl 8 on Debian testing asks for the IPv4 and IPv6 addresses apart.
    QTRY_VERIFY_WITH_TIMEOUT(late_answers_given() > answered, 4 * limits.stall_ms);
    // Time for whatever would follow the answer: a connection the stand-in takes at once.
    QTest::qWait(100);
    QCOMPARE(err.text(), QByteArray());
    QCOMPARE(service.requests().size(), before);
}

// The application's quitting ends every event loop of its thread, the lookup's among them: the
// lookup is told abandoned, long before its stall.
void tst_request::abandoned_on_quitting()
{
    next.how = stand_in_answer::kind::silent;
    const qsizetype before = service.requests().size();
    const request_limits long_ones {10 * limits.stall_ms, 10 * limits.stall_ms, limits.body_bytes};
    QString told;
    bool abandoned = false;
    std::unique_ptr<QThread> looking(QThread::create([&] {
        try {
            service_settings settings = load_settings();
            settings.desktop_proxy_helper.clear();
            fetch_weather(QStringLiteral("Porto"), settings, long_ones);
        } catch (const lookup_abandoned &failure) {
            abandoned = true;
            told = QString::fromUtf8(failure.what());
        } catch (const request_failure &failure) {
            told = QString::fromUtf8(failure.what());
        }
    }));
    looking->start();
    // Its limits end the lookup where its quitting does not.
    const auto ended = qScopeGuard([&] { looking->wait(); });
    QTRY_VERIFY_WITH_TIMEOUT(service.requests().size() > before, long_ones.stall_ms);
    looking->quit();
    QVERIFY(looking->wait(long_ones.stall_ms / 2));
    QCOMPARE(told, QStringLiteral("falha na consulta: o programa foi encerrado durante a consulta"));
    QVERIFY(abandoned);
}

// A name whose first address never answers: the second is tried before the stall.
void tst_request::second_address_answers()
{
    const black_hole first("127.0.0.2", service.port());
    QVERIFY(first.port() != 0);
    qputenv("CLIMA_SERVICE_URL", QStringLiteral("http://two.test:%1").arg(service.port()).toLatin1());
    const qsizetype before = service.requests().size();
    // curl 8.14 (Debian 13) moves on from an address only where the time to connect is 0,8 s
    // or more, as it always is in the program's own lookups (10 s): a stall of 1 s here.
    const request_limits longer {this_run.stall_ms * 5 / 2,
        2 * this_run.deadline_ms, limits.body_bytes};
    QJsonObject informacao;
    QCOMPARE(fetch(QStringLiteral("Porto"), informacao, longer), QString());
    QCOMPARE(informacao, QJsonDocument::fromJson(clouds).object());
    QCOMPARE(service.requests().size(), before + 1);
}

// A cookie the service sets goes with no request: neither the redirect's within the lookup
// nor the next lookup's.
void tst_request::no_cookies_kept()
{
    stand_in_service setting([](const recorded_request &request) {
        stand_in_answer answer = answer_and_close(clouds);
        if (request.path == "/data/2.5/weather") {
            answer = answer_and_close({}, 302);
            answer.headers.emplaceBack("Location", "/elsewhere");
        }
        answer.headers.emplaceBack("Set-Cookie", "sessao=1; Path=/");
        return answer;
    });
    QVERIFY(setting.listen());
    qputenv("CLIMA_SERVICE_URL", setting.address().toLatin1());
    QCOMPARE(fetch(QStringLiteral("Porto")), QString());
    QCOMPARE(fetch(QStringLiteral("Lisboa")), QString());
    QCOMPARE(setting.requests().size(), 4);
    for (const recorded_request &request : setting.requests()) {
        QVERIFY2(!request.raw.toLower().contains("\ncookie:"), request.raw.constData());
    }
}

// The service under a name only the proxy could resolve, through the stand-in as
// the proxy (a GET of the whole address for http://, a CONNECT for https://), through a port
// where no proxy listens, or through tinyproxy, which passes requests on to the stand-in.
void tst_request::through_a_proxy_data()
{
    QTest::addColumn<QByteArray>("service_url");
    QTest::addColumn<QString>("proxy"); // "stand-in", "none" or one of tinyproxy_ports
    QTest::addColumn<stand_in_answer>("answer");
    QTest::addColumn<QString>("message");

    const QByteArray http = "http://weather.test";
    const QByteArray https = "https://weather.test";
    const QString stand_in = QStringLiteral("stand-in");
    QTest::newRow("http, answered") << http << stand_in << answer_and_close(clouds) << QString();
    QTest::newRow("http, proxy down")
        << http << QStringLiteral("none") << stand_in_answer()
        << QStringLiteral("falha na consulta: o proxy recusou a conexão");
    QTest::newRow("https, proxy down")
        << https << QStringLiteral("none") << stand_in_answer()
        << QStringLiteral("falha na consulta: o proxy recusou a conexão");
    const auto raw = [](const QByteArray &head) {
        stand_in_answer answer;
        answer.how = stand_in_answer::kind::raw;
        answer.body = head;
        return answer;
    };
    QTest::newRow("https, CONNECT refused")
        << https << stand_in << raw("HTTP/1.1 403 Forbidden\r\nContent-Length: 0\r\n\r\n")
        << QStringLiteral("falha na consulta: o proxy recusou a conexão com o serviço");
    QTest::newRow("https, proxy closes")
        << https << stand_in << raw({}) << QStringLiteral("falha na consulta: o proxy fechou a conexão");
    QTest::newRow("http, proxy closes")
        << http << stand_in << raw({})
        << QStringLiteral("falha na consulta: o proxy ou o serviço fechou a conexão antes do fim "
                          "da resposta");
    QTest::newRow("https, CONNECT answered 404")
        << https << stand_in << raw("HTTP/1.1 404 Not Found\r\nContent-Length: 0\r\n\r\n")
        << QStringLiteral("falha na consulta: o proxy não encontrou o servidor do serviço");
    QTest::newRow("https, proxy fails")
        << https << stand_in << raw("HTTP/1.1 502 Bad Gateway\r\nContent-Length: 0\r\n\r\n")
        << QStringLiteral("falha na consulta: o proxy falhou ao se conectar ao serviço");
    // As squid answers when the service is down.
    QTest::newRow("https, CONNECT answered 503")
        << https << stand_in << raw("HTTP/1.1 503 Service Unavailable\r\nContent-Length: 0\r\n\r\n")
        << QStringLiteral("falha na consulta: o proxy falhou ao se conectar ao serviço");
    stand_in_answer silent;
    silent.how = stand_in_answer::kind::silent;
    QTest::newRow("https, proxy silent")
        << https << stand_in << silent
        << QStringLiteral("falha na consulta: o proxy ficou %1 sem responder ao pedido de conexão "
                          "com o serviço")
               .arg(stall_time);
    // A proxy's own error page has no Via: the proxy did not pass it on from the service.
    const QByteArray page = "<html><body>Service Unavailable</body></html>";
    QTest::newRow("http, the proxy's own 503")
        << http << stand_in << answer_and_close(page, 503)
        << QStringLiteral("falha na consulta: o proxy falhou ao se conectar ao serviço (código HTTP "
                          "503 do proxy)");
    QTest::newRow("http, the proxy's own 403")
        << http << stand_in << answer_and_close(page, 403)
        << QStringLiteral("falha na consulta: o proxy recusou a consulta (código HTTP 403 do proxy)");
    stand_in_answer passed_on = answer_and_close(page, 503);
    passed_on.headers.emplaceBack("Via", "1.1 proxy");
    stand_in_answer squid = answer_and_close(page, 503);
    squid.headers.emplaceBack("Via", "1.1 proxy (squid/5.7)");
    squid.headers.emplaceBack("X-Squid-Error", "ERR_CONNECT_FAIL 111");
    QTest::newRow("http, squid's own 503, with its Via")
        << http << stand_in << squid
        << QStringLiteral("falha na consulta: o proxy falhou ao se conectar ao serviço (código HTTP "
                          "503 do proxy)");
    QTest::newRow("http, the service's 503 passed on")
        << http << stand_in << passed_on
        << QStringLiteral("falha na consulta: a resposta do serviço (código HTTP 503) não é "
                          "JSON: há um valor inválido perto do byte 1");

    const QString tinyproxy = QStringLiteral("tinyproxy");
    QTest::newRow("http, tinyproxy passes it on")
        << http << tinyproxy << answer_and_close(clouds) << QString();
    QTest::newRow("http, tinyproxy passes on a 404")
        << http << tinyproxy << answer_and_close(not_found, 404) << QString();
    const QString password = QStringLiteral("falha na consulta: o proxy pede autenticação");
    QTest::newRow("http, tinyproxy asks a password")
        << http << QStringLiteral("tinyproxy asking a password") << answer_and_close(clouds) << password;
    QTest::newRow("https, tinyproxy asks a password")
        << https << QStringLiteral("tinyproxy asking a password") << answer_and_close(clouds) << password;
    QTest::newRow("http, tinyproxy cannot reach the service")
        << http << QStringLiteral("tinyproxy without the service") << answer_and_close(clouds)
        << QStringLiteral("falha na consulta: o proxy falhou ao se conectar ao serviço (código HTTP "
                          "502 do proxy)");
    QTest::newRow("https, tinyproxy cannot reach the service")
        << https << QStringLiteral("tinyproxy without the service") << answer_and_close(clouds)
        << QStringLiteral("falha na consulta: o proxy falhou ao se conectar ao serviço");
    QTest::newRow("https, tinyproxy refuses the tunnel")
        << https << QStringLiteral("tinyproxy allowing no tunnel to 443") << answer_and_close(clouds)
        << QStringLiteral("falha na consulta: o proxy recusou a conexão com o serviço");
}

void tst_request::through_a_proxy()
{
    QFETCH(QByteArray, service_url);
    QFETCH(QString, proxy);
    QFETCH(stand_in_answer, answer);
    QFETCH(QString, message);
    if (proxy.startsWith(u"tinyproxy")) {
        NEEDS_PEERS();
    }
    next = answer;
    qputenv("CLIMA_SERVICE_URL", service_url);
    const quint16 port = proxy == u"stand-in" ? service.port()
        : proxy == u"none"                    ? free_port()
                                              : tinyproxy_ports.value(proxy);
    QVERIFY(port != 0);
    const proxy_environment proxies(
        QStringLiteral("http_proxy=http://127.0.0.1:%1;https_proxy=http://127.0.0.1:%1;no_proxy=")
            .arg(port));
    const qsizetype before = service.requests().size();

    QJsonObject informacao;
    QCOMPARE(fetch(QStringLiteral("Porto"), informacao), message);

    if (message.isEmpty()) {
        QCOMPARE(informacao, QJsonDocument::fromJson(answer.body).object());
        // tinyproxy names the port.
        const QByteArray line = service.requests().last().line;
        QVERIFY2(line.startsWith("GET " + service_url)
                && line.endsWith("/data/2.5/weather?q=Porto&appid=" + api_key + " HTTP/1.1"),
            line.constData());
    } else if (proxy == u"stand-in") {
        // One request, never tried again.
        QCOMPARE(service.requests().size(), before + 1);
        if (service_url.startsWith("https")) {
            QCOMPARE(service.requests().last().line, "CONNECT weather.test:443 HTTP/1.1");
        }
    }
}

// The proxy as the environment names it, in each form that the README promises; the lookup
// went through tinyproxy where the stand-in sees tinyproxy's Via.
void tst_request::proxy_from_the_environment_data()
{
    QTest::addColumn<QString>("variable");
    QTest::addColumn<QString>("proxy"); // "tinyproxy", or a port where nothing listens
    QTest::addColumn<QString>("no_proxy");
    QTest::addColumn<bool>("through_tinyproxy");
    QTest::newRow("http_proxy") << "http_proxy"
                                << "tinyproxy" << QString() << true;
    // curl reads http_proxy in lower case only.
    QTest::newRow("HTTP_PROXY") << "HTTP_PROXY"
                                << "tinyproxy" << QString() << false;
    QTest::newRow("all_proxy") << "all_proxy"
                               << "tinyproxy" << QString() << true;
    QTest::newRow("ALL_PROXY") << "ALL_PROXY"
                               << "tinyproxy" << QString() << true;
    QTest::newRow("no_proxy, the address") << "http_proxy"
                                           << "none"
                                           << "127.0.0.1" << false;
    QTest::newRow("no_proxy, *") << "http_proxy"
                                 << "none"
                                 << "*" << false;
    QTest::newRow("no_proxy, another host") << "http_proxy"
                                            << "tinyproxy"
                                            << ".clima.test" << true;
}

void tst_request::proxy_from_the_environment()
{
    NEEDS_PEERS();
    QFETCH(QString, variable);
    QFETCH(QString, proxy);
    QFETCH(QString, no_proxy);
    QFETCH(bool, through_tinyproxy);
    const quint16 port = proxy == u"none" ? free_port() : tinyproxy_ports.value(proxy);
    QVERIFY(port != 0);
    const proxy_environment proxies(
        QStringLiteral("%1=http://127.0.0.1:%2;no_proxy=%3").arg(variable).arg(port).arg(no_proxy));
    const qsizetype before = service.requests().size();

    QJsonObject informacao;
    QCOMPARE(fetch(QStringLiteral("Porto"), informacao), QString());
    QCOMPARE(informacao, QJsonDocument::fromJson(clouds).object());
    QCOMPARE(service.requests().size(), before + 1);
    QCOMPARE(service.requests().last().raw.contains("\r\nVia: "), through_tinyproxy);
}

// The password in a proxy variable goes with the first request, as curl sends it (Basic): to a
// proxy that answers 407 and closes the connection, as some do, a password sent only after the
// 407 never arrives. The first request is the CONNECT of an https:// lookup, or the proxied
// request of an http:// one. A proxy that refuses the password given is named so.
void tst_request::proxy_password_first_data()
{
    QTest::addColumn<QString>("scheme");
    QTest::addColumn<QByteArray>("first_line");
    QTest::addColumn<int>("refusal");
    QTest::addColumn<QString>("message");
    const QByteArray connect = "CONNECT weather.test:443 HTTP/1.1";
    const QByteArray get = "GET http://weather.test/data/2.5/weather?q=Porto&appid=" + api_key
        + " HTTP/1.1";
    // Asked again once it has them, the proxy refused them.
    const QString refused = QStringLiteral("falha na consulta: o proxy recusou o usuário e a senha");
    QTest::newRow("https, 407") << "https" << connect << 407 << refused;
    QTest::newRow("http, 407") << "http" << get << 407 << refused;
    // A proxy's own page, as tinyproxy answers a wrong password on Debian 12 and 13.
    QTest::newRow("http, the proxy's own 401")
        << "http" << get << 401 << refused + QStringLiteral(" (código HTTP 401 do proxy)");
}

void tst_request::proxy_password_first()
{
    QFETCH(QString, scheme);
    QFETCH(QByteArray, first_line);
    QFETCH(int, refusal);
    QFETCH(QString, message);
    stand_in_answer answer = answer_and_close({}, refusal);
    if (refusal == 407) {
        answer.headers.emplaceBack("Proxy-Authenticate", "Basic realm=\"clima\"");
    }
    stand_in_service proxy([&](const recorded_request &) { return answer; });
    QVERIFY(proxy.listen());
    qputenv("CLIMA_SERVICE_URL", scheme.toLatin1() + "://weather.test");
    // "s@lt:é" percent-encoded, as a URL holds it.
    const proxy_environment proxies(
        QStringLiteral("%1_proxy=http://ana:s%40lt%3A%C3%A9@127.0.0.1:%2;no_proxy=")
            .arg(scheme)
            .arg(proxy.port()));

    QCOMPARE(fetch(QStringLiteral("Porto")), message);
    QVERIFY(!proxy.requests().isEmpty());
    const recorded_request &first = proxy.requests().first();
    QCOMPARE(first.line, first_line);
    // Header names in any case, as HTTP reads them.
    const QByteArray expected = "Basic " + QByteArray("ana:s@lt:\xc3\xa9").toBase64();
    const QList<QByteArray> lines = first.raw.split('\n');
    QVERIFY2(std::any_of(lines.begin(), lines.end(),
                 [&](const QByteArray &line) {
                     const qsizetype colon = line.indexOf(':');
                     return line.left(colon).toLower() == "proxy-authorization"
                         && line.mid(colon + 1).trimmed() == expected;
                 }),
        first.raw.constData());
}

// A proxy that answers every CONNECT with 407 and offers only NTLM, on a connection it keeps or
// closes: the password sent with the first CONNECT was refused, told at once, after one CONNECT.
void tst_request::proxy_refuses_every_connect_data()
{
    QTest::addColumn<bool>("keeps_connection");
    QTest::newRow("connection kept") << true;
    QTest::newRow("connection closed") << false;
}

void tst_request::proxy_refuses_every_connect()
{
    QFETCH(bool, keeps_connection);
    stand_in_answer refusal = answer_and_close({}, 407);
    refusal.headers.emplaceBack("Proxy-Authenticate", "NTLM");
    if (keeps_connection) {
        refusal.how = stand_in_answer::kind::raw_kept_open;
        refusal.body = "HTTP/1.1 407 Proxy Authentication Required\r\nProxy-Authenticate: NTLM\r\n"
                       "Content-Length: 0\r\n\r\n";
    }
    stand_in_service proxy([&](const recorded_request &) { return refusal; });
    QVERIFY(proxy.listen());
    qputenv("CLIMA_SERVICE_URL", "https://weather.test");
    const proxy_environment proxies(
        QStringLiteral("https_proxy=http://ana:segredo@127.0.0.1:%1;no_proxy=").arg(proxy.port()));
    QCOMPARE(fetch(QStringLiteral("Porto")),
        QStringLiteral("falha na consulta: o proxy recusou o usuário e a senha"));
    QCOMPARE(proxy.requests().size(), 1);
}

// An IPv6 address of the service, through an HTTP proxy: the CONNECT names it in brackets.
void tst_request::ipv6_service_through_a_proxy()
{
    stand_in_answer failed;
    failed.how = stand_in_answer::kind::raw;
    failed.body = "HTTP/1.1 502 Bad Gateway\r\nContent-Length: 0\r\n\r\n";
    stand_in_service proxy([&](const recorded_request &) { return failed; });
    QVERIFY(proxy.listen());
    const quint16 port = free_port();
    qputenv("CLIMA_SERVICE_URL", QStringLiteral("https://[::1]:%1").arg(port).toLatin1());
    const proxy_environment proxies(
        QStringLiteral("https_proxy=http://127.0.0.1:%1;no_proxy=").arg(proxy.port()));
    QCOMPARE(fetch(QStringLiteral("Porto")),
        QStringLiteral("falha na consulta: o proxy falhou ao se conectar ao serviço"));
    QCOMPARE(proxy.requests().size(), 1);
    QCOMPARE(proxy.requests().first().line, QStringLiteral("CONNECT [::1]:%1 HTTP/1.1").arg(port).toLatin1());
}

void tst_request::certificates_data()
{
    QTest::addColumn<QString>("certificate");
    QTest::addColumn<QString>("message");
    QTest::newRow("trusted, for this host") << "loopback" << QString();
    QTest::newRow("self-signed")
        << "self_signed"
        << QStringLiteral(
               "falha na consulta: o certificado TLS do serviço não é de uma autoridade confiável");
    QTest::newRow("for another host")
        << "elsewhere"
        << QStringLiteral("falha na consulta: o certificado TLS do serviço é de outro servidor");
    QTest::newRow("expired") << "expired"
                             << QStringLiteral(
                                    "falha na consulta: o certificado TLS do serviço expirou");
    QTest::newRow("not yet valid")
        << "not_yet_valid"
        << QStringLiteral("falha na consulta: o certificado TLS do serviço ainda não é válido: só é "
                          "válido a partir de uma data futura (confira o relógio do computador)");
}

void tst_request::certificates()
{
    QFETCH(QString, certificate);
    QFETCH(QString, message);
    stand_in_service secure([](const recorded_request &) { return answer_and_close(clouds); });
    QVERIFY(secure.listen_tls(server_tls(qPrintable(certificate))));
    qputenv("CLIMA_SERVICE_URL", secure.address().toLatin1());

    QJsonObject informacao;
    QCOMPARE(fetch(QStringLiteral("Porto"), informacao), message);
    QCOMPARE(secure.requests().size(), message.isEmpty() ? 1 : 0);
}

// Handshakes with OpenSSL's own test server, which serves what a server of the tests' own
// (Qt's) will not: certificates that OpenSSL refuses at its default level, signed by the
// trusted authority, and a demand for the client's certificate.
void tst_request::refused_by_openssl_data()
{
    QTest::addColumn<QStringList>("options");
    QTest::addColumn<QString>("message");
    const QString tls = QStringLiteral(CLIMA_TLS_DIR);
    const auto serving = [&](const char *name) {
        return QStringList {QStringLiteral("-cert"), tls + u'/' + QLatin1String(name) + ".pem",
            QStringLiteral("-key"), tls + u'/' + QLatin1String(name) + ".key"};
    };
    QTest::newRow("an RSA key of 1024 bits")
        << serving("weak_key")
        << QStringLiteral("falha na consulta: o certificado TLS do serviço tem uma chave curta "
                          "demais");
    QTest::newRow("a SHA-1 signature")
        << serving("sha1")
        << QStringLiteral("falha na consulta: o certificado TLS do serviço é assinado com SHA-1, "
                          "fraco demais");
    QTest::newRow("a client certificate required, TLS 1.2")
        << serving("loopback")
            + QStringList {QStringLiteral("-Verify"), QStringLiteral("1"),
                QStringLiteral("-tls1_2")}
        << QStringLiteral("falha na consulta: o serviço recusou a negociação TLS: pede um "
                          "certificado do cliente, ou não tem nada em comum com o programa");
    QTest::newRow("a client certificate required, TLS 1.3")
        << serving("loopback")
            + QStringList {QStringLiteral("-Verify"), QStringLiteral("1"),
                QStringLiteral("-tls1_3")}
        << QStringLiteral("falha na consulta: o serviço pede um certificado do cliente, que o "
                          "programa não tem");
}

void tst_request::refused_by_openssl()
{
    NEEDS_PEERS();
#ifdef CLIMA_OPENSSL
    QFETCH(QStringList, options);
    QFETCH(QString, message);
    const quint16 port = free_port();
    peer_process server;
    QString failure;
    // Security level 0, so that the server itself takes the weak certificates.
    QVERIFY2(server.start(QStringLiteral(CLIMA_OPENSSL),
                 QStringList {QStringLiteral("s_server"), QStringLiteral("-accept"),
                     QStringLiteral("127.0.0.1:%1").arg(port), QStringLiteral("-cipher"),
                     QStringLiteral("DEFAULT@SECLEVEL=0"), QStringLiteral("-www"),
                     QStringLiteral("-quiet")}
                     + options,
                 {}, {port}, failure),
        qPrintable(failure));
    qputenv("CLIMA_SERVICE_URL", QByteArray("https://127.0.0.1:") + QByteArray::number(port));
    QCOMPARE(fetch(QStringLiteral("Porto")), message);
#endif
}

void tst_request::no_key()
{
    qputenv("CLIMA_API_KEY", "");
    const qsizetype before = service.requests().size();
    const QString message = failure_of([] { fetch_weather(QStringLiteral("Porto")); });
    expect_failure(message, QStringLiteral("CLIMA_API_KEY"));
    QCOMPARE(service.requests().size(), before);
}

QTEST_GUILESS_MAIN(tst_request)
#include "tst_request.moc"
