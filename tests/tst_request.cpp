#include "report.h"
#include "request.h"
#include "standin.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QTcpServer>
#include <QTest>

Q_DECLARE_METATYPE(stand_in_answer)

namespace {

const QByteArray api_key = "0123456789abcdef0123456789abcdef";
const QByteArray clouds
    = R"({"main":{"temp":283,"temp_max":285,"temp_min":281},"weather":[{"main":"Clouds"}],"name":"Porto"})";
const QByteArray not_found = R"({"cod":"404","message":"city not found"})";

stand_in_answer whole(int status, const QByteArray &body)
{
    stand_in_answer answer;
    answer.status = status;
    answer.body = body;
    return answer;
}

// A port on loopback that nothing listens on.
quint16 closed_port()
{
    QTcpServer server;
    server.listen(QHostAddress::LocalHost);
    return server.serverPort();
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
    void failures_data();
    void failures();
    void body_at_the_limit();
    void body_over_the_limit_data();
    void body_over_the_limit();
    void never_answers();
    void redirect_within_origin();
    void redirect_elsewhere();
    void connection_refused();
    void no_key();

private:
    void expect_failure(const QString &cidade, const QString &mentions);

    stand_in_answer next = whole(200, clouds);
    stand_in_service service {[this](const recorded_request &) {
        return next;
    }};
};

void tst_request::initTestCase()
{
    QVERIFY(service.listen());
}

void tst_request::init()
{
    qputenv("CLIMA_API_KEY", api_key);
    qputenv("CLIMA_SERVICE_URL", service.address().toLatin1());
    next = whole(200, clouds);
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

void tst_request::request_on_the_wire()
{
    QFETCH(QString, cidade);
    QFETCH(QByteArray, q);
    const qsizetype before = service.requests().size();

    const QJsonObject informacao = fetch_weather(cidade);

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
    QTest::newRow("418 with a JSON object") << 418 << QByteArray(R"({"cod":418})");
    QTest::newRow("500 with a JSON object") << 500 << QByteArray(R"({"cod":500})");
    QTest::newRow("503 with a JSON object") << 503 << QByteArray(R"({"cod":503})");
    QTest::newRow("empty object") << 200 << QByteArray("{}");
    QTest::newRow("white space around") << 200 << QByteArray(" \r\n{\"a\":[1,{\"b\":null}]}\n ");
}

void tst_request::answers()
{
    QFETCH(int, status);
    QFETCH(QByteArray, body);
    next = whole(status, body);
    QCOMPARE(fetch_weather(QStringLiteral("Porto")), QJsonDocument::fromJson(body).object());
}

void tst_request::failures_data()
{
    QTest::addColumn<stand_in_answer>("answer");
    QTest::addColumn<QString>("mentions");

    const auto body = [](const char *name, int status, const QByteArray &text) {
        QTest::newRow(name) << whole(status, text) << "JSON";
    };
    body("an array", 200, "[1,2]");
    body("a string", 200, "\"Clear\"");
    body("a number", 200, "42");
    body("null", 200, "null");
    body("an HTML page", 502, "<html><body><h1>502 Bad Gateway</h1></body></html>");
    body("garbage", 200, QByteArray("\x00\xff{{\x7f", 5));
    body("empty", 200, "");
    body("cut short JSON", 200, clouds.left(20));
    body("invalid UTF-8", 200, "{\"name\":\"\xc3\x28\"}");
    body("two objects", 200, "{}{}");

    stand_in_answer cut = whole(200, clouds);
    cut.how = stand_in_answer::kind::cut_mid_body;
    QTest::newRow("connection cut mid-body") << cut << "fechou a conexão";
    stand_in_answer not_http = whole(200, "SSH-2.0-OpenSSH_9.2\r\n");
    not_http.how = stand_in_answer::kind::raw;
    QTest::newRow("not HTTP") << not_http << "falha na consulta";
}

void tst_request::failures()
{
    QFETCH(stand_in_answer, answer);
    QFETCH(QString, mentions);
    next = answer;
    expect_failure(QStringLiteral("Porto"), mentions);
}

// The message is for standard error: it names the fault and holds neither key nor address.
void tst_request::expect_failure(const QString &cidade, const QString &mentions)
{
    try {
        fetch_weather(cidade);
        QFAIL("the answer was taken");
    } catch (const request_failure &failure) {
        const QString message = QString::fromUtf8(failure.what());
        QVERIFY2(message.contains(mentions), qPrintable(message));
        QVERIFY2(!message.contains(QString::fromLatin1(api_key)), qPrintable(message));
        QVERIFY2(!message.contains(QStringLiteral("127.0.0.1")), qPrintable(message));
        QVERIFY2(!message.contains(QStringLiteral("/data/2.5")), qPrintable(message));
    }
}

void tst_request::body_at_the_limit()
{
    QByteArray body = R"({"pad":""})";
    body.insert(8, QByteArray(1024 * 1024 - body.size(), 'x'));
    QCOMPARE(body.size(), 1024 * 1024);
    next = whole(200, body);
    QCOMPARE(fetch_weather(QStringLiteral("Porto")).value(QStringLiteral("pad")).toString().size(),
        1024 * 1024 - 10);
}

void tst_request::body_over_the_limit_data()
{
    QTest::addColumn<bool>("announced");
    QTest::newRow("announced by Content-Length") << true;
    QTest::newRow("streamed without a length") << false;
}

void tst_request::body_over_the_limit()
{
    QFETCH(bool, announced);
    constexpr qint64 streamed = 256 * 1024 * 1024;
    next.how = stand_in_answer::kind::endless;
    next.stream_bytes = streamed;
    next.announce_length = announced;
    const qint64 before = service.body_bytes_sent();

    expect_failure(QStringLiteral("Porto"), QStringLiteral("1 MiB"));

    // The transfer was cut off, not read to its end.
    QTRY_VERIFY(service.body_bytes_sent() - before < streamed / 4);
}

void tst_request::never_answers()
{
    next.how = stand_in_answer::kind::silent;
    expect_failure(QStringLiteral("Porto"), QStringLiteral("10 segundos"));
}

void tst_request::redirect_within_origin()
{
    bool redirected = false;
    stand_in_service moving([&](const recorded_request &request) {
        if (request.path == "/data/2.5/weather") {
            stand_in_answer answer = whole(302, {});
            answer.headers.append(std::pair<QByteArray, QByteArray>("Location", "/elsewhere"));
            return answer;
        }
        redirected = true;
        return whole(200, clouds);
    });
    QVERIFY(moving.listen());
    qputenv("CLIMA_SERVICE_URL", moving.address().toLatin1());

    QCOMPARE(fetch_weather(QStringLiteral("Porto")), QJsonDocument::fromJson(clouds).object());
    QVERIFY(redirected);
}

void tst_request::redirect_elsewhere()
{
    stand_in_service other([](const recorded_request &) { return whole(200, clouds); });
    QVERIFY(other.listen());
    next = whole(302, {});
    next.headers.append(std::pair<QByteArray, QByteArray>(
        "Location", other.address().toLatin1() + "/data/2.5/weather"));

    expect_failure(QStringLiteral("Porto"), QStringLiteral("outra origem"));
    QVERIFY(other.requests().isEmpty());
}

void tst_request::no_key()
{
    qputenv("CLIMA_API_KEY", "");
    const qsizetype before = service.requests().size();
    expect_failure(QStringLiteral("Porto"), QStringLiteral("CLIMA_API_KEY"));
    QCOMPARE(service.requests().size(), before);
}

void tst_request::connection_refused()
{
    qputenv(
        "CLIMA_SERVICE_URL", QStringLiteral("http://127.0.0.1:%1").arg(closed_port()).toLatin1());
    expect_failure(QStringLiteral("Porto"), QStringLiteral("recusou a conexão"));
}

QTEST_GUILESS_MAIN(tst_request)
#include "tst_request.moc"
