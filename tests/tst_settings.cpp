#include "sandbox.h"
#include "settings.h"

#include <QDir>
#include <QSettings>
#include <QTest>

namespace {

const QByteArray file_key = "0123456789abcdef0123456789abcdef";
const QByteArray env_key = "fedcba9876543210fedcba9876543210";

// Writes the settings file; an empty value leaves the key out.
void write_file(const QString &api_key, const QString &service_url)
{
    QSettings settings(settings_path(), QSettings::IniFormat);
    settings.clear();
    if (!api_key.isEmpty()) {
        settings.setValue(QStringLiteral("api_key"), api_key);
    }
    if (!service_url.isEmpty()) {
        settings.setValue(QStringLiteral("service_url"), service_url);
    }
    settings.sync();
}

void set_environment(const QByteArray &api_key, const QByteArray &service_url)
{
    qputenv("CLIMA_API_KEY", api_key);
    qputenv("CLIMA_SERVICE_URL", service_url);
}

} // namespace

class tst_settings : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void reads_data();
    void reads();
    void refuses_data();
    void refuses();

private:
    sandbox home;
};

// The file the tests write is the one the program reads, in the sandbox's home.
void tst_settings::initTestCase()
{
    QVERIFY2(settings_path().startsWith(QDir::homePath() + u'/'), qPrintable(settings_path()));
}

void tst_settings::init()
{
    QTest::failOnWarning(QRegularExpression(QStringLiteral(".*")));
    write_file({}, {});
    set_environment({}, {});
}

void tst_settings::reads_data()
{
    QTest::addColumn<QByteArray>("environment_key");
    QTest::addColumn<QByteArray>("environment_url");
    QTest::addColumn<QString>("file_url");
    QTest::addColumn<QByteArray>("origin");
    QTest::addColumn<QByteArray>("api_key");

    QTest::newRow("file only, default address")
        << QByteArray() << QByteArray() << QString() << QByteArray("https://api.openweathermap.org")
        << file_key;
    QTest::newRow("environment over file")
        << env_key << QByteArray("http://127.0.0.1:8080") << QStringLiteral("https://example.org")
        << QByteArray("http://127.0.0.1:8080") << env_key;
    QTest::newRow("address from the file, key from the environment")
        << env_key << QByteArray() << QStringLiteral("https://example.org:8443")
        << QByteArray("https://example.org:8443") << env_key;
    QTest::newRow("trailing slash") << QByteArray() << QByteArray("http://localhost:9/")
                                    << QString() << QByteArray("http://localhost:9") << file_key;
    QTest::newRow("IPv6 host") << QByteArray() << QByteArray("http://[::1]:8080") << QString()
                               << QByteArray("http://[::1]:8080") << file_key;
}

void tst_settings::reads()
{
    QFETCH(QByteArray, environment_key);
    QFETCH(QByteArray, environment_url);
    QFETCH(QString, file_url);
    QFETCH(QByteArray, origin);
    QFETCH(QByteArray, api_key);
    write_file(QString::fromLatin1(file_key), file_url);
    set_environment(environment_key, environment_url);

    service_settings settings;
    try {
        settings = load_settings();
    } catch (const settings_error &error) {
        QFAIL(error.what());
    }
    QCOMPARE(settings.origin, origin);
    QCOMPARE(settings.api_key, api_key);
}

void tst_settings::refuses_data()
{
    QTest::addColumn<QByteArray>("environment_key");
    QTest::addColumn<QString>("file_key");
    QTest::addColumn<QByteArray>("environment_url");
    QTest::addColumn<QString>("file_url");
    QTest::addColumn<QString>("names"); // what the message must name besides the file

    const QByteArray upper = "0123456789ABCDEF0123456789ABCDEF";
    QTest::newRow("no key anywhere")
        << QByteArray() << QString() << QByteArray() << QString() << "CLIMA_API_KEY";
    QTest::newRow("upper-case key")
        << upper << QString() << QByteArray() << QString() << "CLIMA_API_KEY";
    QTest::newRow("short key in the file") << QByteArray() << QStringLiteral("0123456789abcdef")
                                           << QByteArray() << QString() << "api_key";
    QTest::newRow("key with a space") << QByteArray("0123456789abcdef0123456789abcde ") << QString()
                                      << QByteArray() << QString() << "CLIMA_API_KEY";
    QTest::newRow("key too long") << QByteArray(file_key + "0") << QString() << QByteArray()
                                  << QString() << "CLIMA_API_KEY";
    const auto address = [&](const char *name, const char *url) {
        QTest::newRow(name) << env_key << QString() << QByteArray(url) << QString()
                            << "CLIMA_SERVICE_URL";
    };
    address("no scheme", "api.openweathermap.org");
    address("other scheme", "ftp://api.openweathermap.org");
    address("no host", "https://");
    address("a path", "https://api.openweathermap.org/data/2.5");
    address("a query", "https://api.openweathermap.org?appid=x");
    address("a fragment", "https://api.openweathermap.org#x");
    address("user and password", "https://user:secret@api.openweathermap.org");
    address("port out of range", "http://127.0.0.1:99999");
    address("port 0", "https://api.openweathermap.org:0");
    address("spaces", "http://127.0.0.1 :80");
    QTest::newRow("bad address in the file")
        << env_key << QString() << QByteArray() << QStringLiteral("file:///etc/passwd")
        << "service_url";
}

void tst_settings::refuses()
{
    QFETCH(QByteArray, environment_key);
    QFETCH(QString, file_key);
    QFETCH(QByteArray, environment_url);
    QFETCH(QString, file_url);
    QFETCH(QString, names);
    write_file(file_key, file_url);
    set_environment(environment_key, environment_url);

    try {
        load_settings();
        QFAIL("the settings were accepted");
    } catch (const settings_error &error) {
        const QString message = QString::fromUtf8(error.what());
        QVERIFY2(message.contains(names), qPrintable(message));
        QVERIFY2(message.contains(settings_path()), qPrintable(message));
        if (!environment_key.isEmpty()) {
            QVERIFY2(!message.contains(QString::fromLatin1(environment_key)), qPrintable(message));
        }
        QVERIFY2(!message.contains(QStringLiteral("secret")), qPrintable(message));
    }
}

QTEST_GUILESS_MAIN(tst_settings)
#include "tst_settings.moc"
