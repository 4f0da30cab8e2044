#include "fixtures.h"
#include "gzip.h"
#include "report.h"
#include "request.h"
#include "sandbox.h"
#include "standin.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QNetworkProxy>
#include <QSslKey>
#include <QTcpServer>
#include <QTest>

Q_DECLARE_METATYPE(stand_in_answer)

namespace {

// Short enough for slow servers to cost the tests little, long enough for a loaded machine.
const request_limits limits {400, 900, 1024 * 1024};
const QString stalled
    = QStringLiteral("falha na consulta: o serviço ficou 0,4 segundo sem responder");
const QString too_slow
    = QStringLiteral("falha na consulta: o serviço levou mais de 0,9 segundo para responder");

stand_in_answer gzipped(const QByteArray &packed)
{
    stand_in_answer answer = whole(packed);
    answer.headers.emplaceBack("Content-Encoding", "gzip");
    return answer;
}

// A port on loopback that nothing listens on.
quint16 closed_port()
{
    QTcpServer server;
    server.listen(QHostAddress::LocalHost);
    return server.serverPort();
}

QSslConfiguration server_tls(const char *name)
{
    QFile certificate(QStringLiteral(CLIMA_TLS_DIR "/%1.pem").arg(QLatin1String(name)));
    QFile key(QStringLiteral(CLIMA_TLS_DIR "/%1.key").arg(QLatin1String(name)));
    certificate.open(QIODevice::ReadOnly);
    key.open(QIODevice::ReadOnly);
    QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
    tls.setLocalCertificate(QSslCertificate(&certificate));
    tls.setPrivateKey(QSslKey(&key, QSsl::Ec));
    return tls;
}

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
    void body_over_the_limit_data();
    void body_over_the_limit();
    void redirect_within_origin();
    void redirect_elsewhere();
    void connection_refused();
    void through_a_proxy_data();
    void through_a_proxy();
    void certificates_data();
    void certificates();
    void no_key();

private:
    // Looks cidade up with the test's limits; the failure's message, or empty on success.
    QString fetch(const QString &cidade, QJsonObject &informacao);
    QString fetch(const QString &cidade);
    void expect_failure(const QString &message, const QString &mentions);

    sandbox home;
    stand_in_answer next = whole(clouds);
    stand_in_service service {[this](const recorded_request &) {
        return next;
    }};
};

void tst_request::initTestCase()
{
    QVERIFY(service.listen());
    QSslConfiguration trusted = QSslConfiguration::defaultConfiguration();
    trusted.addCaCertificates(QStringLiteral(CLIMA_TLS_DIR "/ca.pem"));
    QSslConfiguration::setDefaultConfiguration(trusted);
}

// Qt's own warnings mean a fault here; QtTest forgets this at the end of each test function.
void tst_request::init()
{
    QTest::failOnWarning(QRegularExpression(QStringLiteral(".*")));
    qputenv("CLIMA_API_KEY", api_key);
    qputenv("CLIMA_SERVICE_URL", service.address().toLatin1());
    QNetworkProxy::setApplicationProxy(QNetworkProxy::NoProxy);
    next = whole(clouds);
}

QString tst_request::fetch(const QString &cidade, QJsonObject &informacao)
{
    return failure_of([&] { informacao = fetch_weather(cidade, load_settings(), limits); });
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
    next = whole(body, status);
    QJsonObject informacao;
    QCOMPARE(fetch(QStringLiteral("Porto"), informacao), QString());
    QCOMPARE(informacao, QJsonDocument::fromJson(body).object());
}

void tst_request::not_json_data()
{
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("body");
    QTest::newRow("an array") << 200 << QByteArray("[1,2]");
    QTest::newRow("a string") << 200 << QByteArray("\"Clear\"");
    QTest::newRow("a number") << 200 << QByteArray("42");
    QTest::newRow("null") << 200 << QByteArray("null");
    QTest::newRow("an HTML page") << 502
                                  << QByteArray(
                                         "<html><body><h1>502 Bad Gateway</h1></body></html>");
    QTest::newRow("garbage") << 200 << QByteArray("\x00\xff{{\x7f", 5);
    QTest::newRow("empty") << 200 << QByteArray();
    QTest::newRow("cut short JSON") << 200 << clouds.left(20);
    QTest::newRow("invalid UTF-8") << 200 << QByteArray("{\"name\":\"\xc3\x28\"}");
    QTest::newRow("two objects") << 200 << QByteArray("{}{}");
}

void tst_request::not_json()
{
    QFETCH(int, status);
    QFETCH(QByteArray, body);
    next = whole(body, status);
    expect_failure(fetch(QStringLiteral("Porto")), QStringLiteral("JSON"));
}

// How each exchange ends: the answer (an empty message), or the failure's exact message.
void tst_request::exchanges_data()
{
    QTest::addColumn<stand_in_answer>("answer");
    QTest::addColumn<QString>("message");

    QTest::newRow("gzip-encoded answer") << gzipped(gzip(clouds)) << QString();

    stand_in_answer body_drip = whole(clouds);
    body_drip.how = stand_in_answer::kind::drip_body;
    body_drip.drip_ms = limits.stall_ms / 4;
    QTest::newRow("body drip") << body_drip << too_slow;
    stand_in_answer head_drip = body_drip;
    head_drip.how = stand_in_answer::kind::drip_head;
    // Qt counts only body bytes as progress: a drip of headers is silence to it.
    QTest::newRow("header drip") << head_drip << stalled;

    stand_in_answer silent;
    silent.how = stand_in_answer::kind::silent;
    QTest::newRow("silence") << silent << stalled;

    const QString undecodable = QStringLiteral(
        "falha na consulta: a resposta compactada do serviço está corrompida ou passa de 1 MiB "
        "descompactada");
    QTest::newRow("compression bomb") << gzipped(gzip(clouds, 64 * 1024 * 1024)) << undecodable;
    QTest::newRow("undecodable gzip")
        << gzipped(gzip(clouds).left(12) + QByteArray(40, '\xa5')) << undecodable;

    // Text that packs only a few times smaller: no bomb, but over the limit once inflated.
    QByteArray text;
    for (int i = 0; text.size() < 3 * 1024 * 1024; ++i) {
        text += QByteArray::number(i * 2654435761u, 36) + ',';
    }
    QTest::newRow("gzip, over the limit inflated")
        << gzipped(gzip("{\"pad\":\"" + text + "\"}"))
        << QStringLiteral("falha na consulta: a resposta passa de 1 MiB");

    stand_in_answer loop = whole({}, 302);
    loop.headers.emplaceBack("Location", "/data/2.5/weather?q=Porto");
    QTest::newRow("redirect loop")
        << loop
        << QStringLiteral("falha na consulta: o serviço redirecionou a consulta vezes demais");

    stand_in_answer cut = whole(clouds);
    cut.how = stand_in_answer::kind::cut_mid_body;
    QTest::newRow("connection cut mid-body")
        << cut
        << QStringLiteral("falha na consulta: o serviço fechou a conexão antes do fim da resposta");
    stand_in_answer not_http = whole("SSH-2.0-OpenSSH_9.2\r\n");
    not_http.how = stand_in_answer::kind::raw;
    QTest::newRow("not HTTP")
        << not_http
        << QStringLiteral("falha na consulta: o serviço fechou a conexão antes do fim da resposta");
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

void tst_request::redirect_within_origin()
{
    bool redirected = false;
    stand_in_service moving([&](const recorded_request &request) {
        if (request.path == "/data/2.5/weather") {
            stand_in_answer answer = whole({}, 302);
            answer.headers.emplaceBack("Location", "/elsewhere");
            return answer;
        }
        redirected = true;
        return whole(clouds);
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
    stand_in_service other([](const recorded_request &) { return whole(clouds); });
    QVERIFY(other.listen());
    next = whole({}, 302);
    next.headers.emplaceBack("Location", other.address().toLatin1() + "/data/2.5/weather");

    QCOMPARE(fetch(QStringLiteral("Porto")),
        QStringLiteral("falha na consulta: o serviço redirecionou para outra origem"));
    QVERIFY(other.requests().isEmpty());
}

void tst_request::connection_refused()
{
    qputenv(
        "CLIMA_SERVICE_URL", QStringLiteral("http://127.0.0.1:%1").arg(closed_port()).toLatin1());
    QCOMPARE(fetch(QStringLiteral("Porto")),
        QStringLiteral("falha na consulta: o serviço recusou a conexão"));
}

// The service under a name Qt proxies (it never proxies loopback), with the stand-in as the
// proxy: a GET of the whole address for http://, a CONNECT for https://.
void tst_request::through_a_proxy_data()
{
    QTest::addColumn<QByteArray>("service_url");
    QTest::addColumn<bool>("proxy_down");
    QTest::addColumn<stand_in_answer>("answer");
    QTest::addColumn<QString>("message");

    QTest::newRow("http, answered")
        << QByteArray("http://weather.test") << false << whole(clouds) << QString();
    QTest::newRow("http, proxy down")
        << QByteArray("http://weather.test") << true << stand_in_answer()
        << QStringLiteral("falha na consulta: o proxy recusou a conexão");
    QTest::newRow("https, proxy down")
        << QByteArray("https://weather.test") << true << stand_in_answer()
        << QStringLiteral("falha na consulta: o proxy recusou a conexão");
    stand_in_answer forbidden = whole("<html>Forbidden</html>", 403);
    forbidden.how = stand_in_answer::kind::raw;
    forbidden.body = "HTTP/1.1 403 Forbidden\r\nContent-Length: 0\r\n\r\n";
    QTest::newRow("https, CONNECT refused")
        << QByteArray("https://weather.test") << false << forbidden
        << QStringLiteral("falha na consulta: o proxy recusou a conexão com o serviço");
    stand_in_answer closes = whole({});
    closes.how = stand_in_answer::kind::raw;
    QTest::newRow("https, proxy closes")
        << QByteArray("https://weather.test") << false << closes
        << QStringLiteral("falha na consulta: o proxy fechou a conexão");
    stand_in_answer bad_gateway = forbidden;
    bad_gateway.body = "HTTP/1.1 502 Bad Gateway\r\nContent-Length: 0\r\n\r\n";
    QTest::newRow("https, proxy fails")
        << QByteArray("https://weather.test") << false << bad_gateway
        << QStringLiteral("falha na consulta: o proxy falhou ao se conectar ao serviço");
    stand_in_answer silent;
    silent.how = stand_in_answer::kind::silent;
    QTest::newRow("https, proxy silent")
        << QByteArray("https://weather.test") << false << silent
        << QStringLiteral(
               "falha na consulta: o proxy ou o serviço ficou 0,4 segundo sem responder");
}

void tst_request::through_a_proxy()
{
    QFETCH(QByteArray, service_url);
    QFETCH(bool, proxy_down);
    QFETCH(stand_in_answer, answer);
    QFETCH(QString, message);
    next = answer;
    qputenv("CLIMA_SERVICE_URL", service_url);
    const quint16 port = proxy_down ? closed_port() : service.port();
    QNetworkProxy::setApplicationProxy(
        QNetworkProxy(QNetworkProxy::HttpProxy, QStringLiteral("127.0.0.1"), port));
    const qsizetype before = service.requests().size();

    QJsonObject informacao;
    QCOMPARE(fetch(QStringLiteral("Porto"), informacao), message);

    if (message.isEmpty()) {
        QCOMPARE(informacao, QJsonDocument::fromJson(clouds).object());
        QCOMPARE(service.requests().last().line,
            "GET " + service_url + "/data/2.5/weather?q=Porto&appid=" + api_key + " HTTP/1.1");
    } else if (!proxy_down) {
        // Qt tries a tunnel that closed at once again, a few times.
        QVERIFY(service.requests().size() > before);
        QCOMPARE(service.requests().last().line, "CONNECT weather.test:443 HTTP/1.1");
    }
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
}

void tst_request::certificates()
{
    QFETCH(QString, certificate);
    QFETCH(QString, message);
    stand_in_service secure([](const recorded_request &) { return whole(clouds); });
    QVERIFY(secure.listen_tls(server_tls(qPrintable(certificate))));
    qputenv("CLIMA_SERVICE_URL", secure.address().toLatin1());

    QJsonObject informacao;
    QCOMPARE(fetch(QStringLiteral("Porto"), informacao), message);
    QCOMPARE(secure.requests().size(), message.isEmpty() ? 1 : 0);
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
