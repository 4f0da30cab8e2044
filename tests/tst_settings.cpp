#include "sandbox.h"
#include "settings.h"

#include <QDir>
#include <QFile>
#include <QScopeGuard>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>

#include <dlfcn.h>
#include <pwd.h>
#include <sys/fsuid.h>
#include <unistd.h>

namespace {

// While set, the home folder that the system's user database gives this process's user: a row
// without HOME looks at a home of its own, never at the settings of whoever runs the tests.
const char *user_database_home = nullptr;

} // namespace

// Stands before the C library's for every caller in this binary, the settings among them.
extern "C" passwd *getpwuid(uid_t uid)
{
    using lookup = passwd *(*)(uid_t);
    static const auto system_lookup = reinterpret_cast<lookup>(dlsym(RTLD_NEXT, "getpwuid"));
    if (!user_database_home || uid != getuid()) {
        return system_lookup(uid);
    }
    static passwd user {};
    user.pw_uid = uid;
    user.pw_dir = const_cast<char *>(user_database_home);
    return &user;
}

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
    void address_with_a_path_data();
    void address_with_a_path();
    void settings_file_data();
    void settings_file();
    void unreadable_file_data();
    void unreadable_file();
    void key_is_given_data();
    void key_is_given();
    void proxies_data();
    void proxies();
    void refuses_proxies_data();
    void refuses_proxies();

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
    QTest::newRow("spaces around the environment's values")
        << QByteArray(" " + env_key + "\t") << QByteArray(" http://localhost:9 ") << QString()
        << QByteArray("http://localhost:9") << env_key;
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

// The service's address with the path of a request in it, the documentation's way: the message
// names the path, and the address that would do.
void tst_settings::address_with_a_path_data()
{
    QTest::addColumn<QByteArray>("environment_url");
    QTest::addColumn<QString>("file_url");
    QTest::addColumn<QString>("message"); // %1 is the settings file
    QTest::newRow("in the environment")
        << QByteArray("https://api.openweathermap.org/data/2.5") << QString()
        << QStringLiteral("O endereço do serviço na variável de ambiente CLIMA_SERVICE_URL tem um "
                          "caminho (/data/2.5): escreva só o servidor e, se preciso, a porta: "
                          "https://api.openweathermap.org. Corrija a variável ou apague-a para "
                          "usar a linha service_url= do arquivo %1 ou o endereço padrão, "
                          "https://api.openweathermap.org.");
    QTest::newRow("in the file, with a port")
        << QByteArray() << QStringLiteral("http://127.0.0.1:8080/data/2.5/weather")
        << QStringLiteral("O endereço do serviço na linha service_url= do arquivo %1 tem um "
                          "caminho (/data/2.5/weather): escreva só o servidor e, se preciso, a "
                          "porta: http://127.0.0.1:8080. Corrija essa linha ou defina a variável "
                          "de ambiente CLIMA_SERVICE_URL.");
}

void tst_settings::address_with_a_path()
{
    QFETCH(QByteArray, environment_url);
    QFETCH(QString, file_url);
    QFETCH(QString, message);
    write_file({}, file_url);
    set_environment(env_key, environment_url);
    try {
        load_settings();
        QFAIL("the settings were accepted");
    } catch (const settings_error &error) {
        QCOMPARE(QString::fromUtf8(error.what()), message.arg(settings_path()));
    }
}

// Where the settings file is, as the XDG Base Directory rules say, named by the message of a
// missing key: XDG_CONFIG_HOME only where it is an absolute path, and without HOME the home
// folder of the system's user database (a temporary folder of the row's own: %1).
void tst_settings::settings_file_data()
{
    QTest::addColumn<QByteArray>("config_home"); // unset where empty
    QTest::addColumn<bool>("home_set");
    QTest::addColumn<QString>("file");
    const QString home = QDir::homePath();
    QTest::newRow("XDG_CONFIG_HOME") << QByteArray("/var/clima-test/config") << true
                                     << QStringLiteral("/var/clima-test/config/clima/clima.conf");
    QTest::newRow("XDG_CONFIG_HOME relative: ignored")
        << QByteArray("cfg") << true << home + QStringLiteral("/.config/clima/clima.conf");
    QTest::newRow("neither") << QByteArray() << true
                             << home + QStringLiteral("/.config/clima/clima.conf");
    QTest::newRow("HOME unset") << QByteArray() << false
                                << QStringLiteral("%1/.config/clima/clima.conf");
}

void tst_settings::settings_file()
{
    QFETCH(QByteArray, config_home);
    QFETCH(bool, home_set);
    QFETCH(QString, file);
    const QByteArray home = qgetenv("HOME");
    const QByteArray saved_config_home = qgetenv("XDG_CONFIG_HOME");
    const auto restore = qScopeGuard([&] {
        qputenv("HOME", home);
        qputenv("XDG_CONFIG_HOME", saved_config_home);
    });
    if (config_home.isEmpty()) {
        qunsetenv("XDG_CONFIG_HOME");
    } else {
        qputenv("XDG_CONFIG_HOME", config_home);
    }
    QTemporaryDir user_home;
    const QByteArray user_home_name = QFile::encodeName(user_home.path());
    const auto forget = qScopeGuard([] { user_database_home = nullptr; });
    if (!home_set) {
        qunsetenv("HOME");
        user_database_home = user_home_name.constData();
        file = file.arg(user_home.path());
    }
    try {
        load_settings();
        QFAIL("settings without a key were accepted");
    } catch (const settings_error &error) {
        const QString message = QString::fromUtf8(error.what());
        QVERIFY2(message.contains(QStringLiteral(" do arquivo %1.").arg(file)), qPrintable(message));
    }
}

// A settings file that is there and cannot be read is named as such, never as a missing key,
// with what keeps it from being read and what the user can do: a file or a folder of the
// user's own, or of another user (nobody's, where the test runs as root), a loop of symbolic
// links.
void tst_settings::unreadable_file_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("message"); // %1 is the file, %2 its folder, %3 the user
    QTest::newRow("a folder") << QStringLiteral("folder")
                              << QStringLiteral("O arquivo de configuração %1 é uma pasta, não um "
                                                "arquivo. Apague ou renomeie essa pasta.");
    QTest::newRow("no permission to read")
        << QStringLiteral("unreadable")
        << QStringLiteral("Sem permissão para ler o arquivo de configuração %1. Dê a você mesmo "
                          "a leitura dele: chmod 600 %1.");
    QTest::newRow("another user's file")
        << QStringLiteral("unreadable, nobody's")
        << QStringLiteral("Sem permissão para ler o arquivo de configuração %1, que é do usuário "
                          "nobody. Passe-o para você: sudo chown %3 %1.");
    QTest::newRow("a closed folder")
        << QStringLiteral("closed folder")
        << QStringLiteral("Sem permissão para entrar na pasta %2, onde está o arquivo de "
                          "configuração %1. Dê a você mesmo a entrada nela: chmod 700 %2.");
    QTest::newRow("another user's closed folder")
        << QStringLiteral("closed folder, nobody's")
        << QStringLiteral("Sem permissão para entrar na pasta %2, onde está o arquivo de "
                          "configuração %1: a pasta é do usuário nobody. Peça a ele ou a um "
                          "administrador a entrada nela, ou indique outra pasta de configuração "
                          "na variável de ambiente XDG_CONFIG_HOME.");
    QTest::newRow("a loop of symbolic links")
        << QStringLiteral("loop")
        << QStringLiteral("Não foi possível ler o arquivo de configuração %1: os links simbólicos "
                          "do caminho formam um ciclo. Corrija ou apague o link que leva de volta "
                          "a si mesmo.");
}

void tst_settings::unreadable_file()
{
    QFETCH(QString, kind);
    QFETCH(QString, message);
    const QString path = settings_path();
    const QString folder = QFileInfo(path).path();
    const bool root = geteuid() == 0;
    if (kind.endsWith(QLatin1String("nobody's")) && !root) {
        QSKIP("a file of another user's is made as root");
    }
    QFile::remove(path);
    QVERIFY2(!QFileInfo::exists(path), qPrintable(path));
    const auto restore = qScopeGuard([&] {
        QFile::setPermissions(folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        if (root) {
            QVERIFY(::chown(QFile::encodeName(folder).constData(), 0, 0) == 0);
        }
        QDir().rmdir(path);
        QFile::remove(path);
    });
    const passwd *nobody = getpwnam("nobody");
    QVERIFY(!root || nobody);
    const auto give_nobody = [&](const QString &file) {
        return ::chown(QFile::encodeName(file).constData(), nobody->pw_uid, nobody->pw_gid) == 0;
    };
    if (kind == u"folder") {
        QVERIFY(QDir().mkpath(path));
    } else if (kind == u"loop") {
        QVERIFY(QDir().mkpath(folder));
        QVERIFY(QFile::link(path, path));
    } else {
        write_file(QString::fromLatin1(file_key), {});
    }
    if (kind.startsWith(QLatin1String("unreadable"))) {
        QVERIFY(QFile::setPermissions(path, {}));
    }
    if (kind == u"unreadable, nobody's") {
        QVERIFY(give_nobody(path));
    }
    if (kind.startsWith(QLatin1String("closed folder"))) {
        QVERIFY(QFile::setPermissions(folder, {}));
    }
    if (kind == u"closed folder, nobody's") {
        QVERIFY(give_nobody(folder));
    }
    // Root reads any file: the file system is asked as nobody, who may reach the file's folder
    // (the sandbox's own folders are opened to others for that). The program's own identity
    // stays root's, so that nobody's file is another user's.
    for (QString folder_above
         = kind.startsWith(QLatin1String("closed folder")) ? QFileInfo(folder).path() : folder;
         root && folder_above.startsWith(QDir::homePath());
         folder_above = QFileInfo(folder_above).path()) {
        QVERIFY(QFile::setPermissions(
            folder_above, QFile::permissions(folder_above) | QFile::ExeOther));
    }
    if (root) {
        setfsgid(nobody->pw_gid);
        setfsuid(nobody->pw_uid);
    }
    const auto as_before = qScopeGuard([root] {
        if (root) {
            setfsuid(0);
            setfsgid(0);
        }
    });
    try {
        load_settings();
        QFAIL("an unreadable settings file was taken as settings");
    } catch (const settings_error &error) {
        const passwd *user = getpwuid(geteuid());
        QVERIFY(user);
        QCOMPARE(QString::fromUtf8(error.what()),
            QString(message)
                .replace(QLatin1String("%1"), path)
                .replace(QLatin1String("%2"), folder)
                .replace(QLatin1String("%3"), QString::fromLocal8Bit(user->pw_name)));
    }
}

// Whether a key is given, by the rule scripts/run asks for: the file as the program reads it.
void tst_settings::key_is_given_data()
{
    QTest::addColumn<QByteArray>("environment");
    QTest::addColumn<QByteArray>("file"); // its bytes; none where empty
    QTest::addColumn<bool>("named");
    const QByteArray line = "api_key=" + file_key + "\n";
    QTest::newRow("none") << QByteArray() << QByteArray() << false;
    QTest::newRow("the environment's") << env_key << QByteArray() << true;
    QTest::newRow("the environment's, only spaces") << QByteArray("  ") << QByteArray() << false;
    QTest::newRow("the file's") << QByteArray() << "[General]\n" + line << true;
    QTest::newRow("an indented line") << QByteArray() << "[General]\n  " + line << true;
    QTest::newRow("a byte-order mark first") << QByteArray() << "\xEF\xBB\xBF" + line << true;
    QTest::newRow("a malformed key") << QByteArray() << QByteArray("api_key=x\n") << true;
    QTest::newRow("another setting only")
        << QByteArray() << QByteArray("[General]\nservice_url=http://localhost:9\n") << false;
    QTest::newRow("in another section") << QByteArray() << "[Other]\n" + line << false;
}

void tst_settings::key_is_given()
{
    QFETCH(QByteArray, environment);
    QFETCH(QByteArray, file);
    QFETCH(bool, named);
    QFile::remove(settings_path());
    if (!file.isEmpty()) {
        QVERIFY(QDir().mkpath(QFileInfo(settings_path()).path()));
        QFile written(settings_path());
        QVERIFY(written.open(QIODevice::WriteOnly));
        QCOMPARE(written.write(file), file.size());
    }
    set_environment(environment, {});
    QCOMPARE(::key_is_given(), named);
}

// The proxy each kind of link takes, as the environment writes it. "default" is Qt's own
// choice (the desktop's), where the environment names no proxy for the link's scheme.
void tst_settings::proxies_data()
{
    QTest::addColumn<QString>("environment");
    QTest::addColumn<QString>("link");
    QTest::addColumn<QString>("proxy"); // type host:port [user password]
    const QString service = QStringLiteral("https://api.openweathermap.org");
    QTest::newRow("none") << QString() << service << "default";
    QTest::newRow("https_proxy for https://")
        << "https_proxy=http://proxy.clima.test:3128" << service << "http proxy.clima.test:3128";
    QTest::newRow("https_proxy, not for http://") << "https_proxy=http://proxy.clima.test:3128"
                                                  << "http://api.openweathermap.org"
                                                  << "none";
    QTest::newRow("http_proxy, not for https://")
        << "http_proxy=http://proxy.clima.test:3128" << service << "none";
    QTest::newRow("no_proxy, where no proxy is named") << "no_proxy=api.openweathermap.org"
                                                       << service << "none";
    QTest::newRow("http_proxy for http://") << "http_proxy=proxy.clima.test:8080"
                                            << "http://api.openweathermap.org"
                                            << "http proxy.clima.test:8080";
    QTest::newRow("upper-case name")
        << "HTTPS_PROXY=http://proxy.clima.test:3128" << service << "http proxy.clima.test:3128";
    QTest::newRow("lower case first")
        << "HTTPS_PROXY=http://upper.clima.test:1;https_proxy=http://lower.clima.test:2" << service
        << "http lower.clima.test:2";
    QTest::newRow("no port, curl's 1080")
        << "https_proxy=http://proxy.clima.test" << service << "http proxy.clima.test:1080";
    QTest::newRow("user and password, decoded")
        << "https_proxy=http://ana:s%40lt@proxy.clima.test:3128/" << service
        << "http proxy.clima.test:3128 ana s@lt";
    QTest::newRow("socks5") << "https_proxy=socks5://127.0.0.1:1080" << service
                            << "socks5 127.0.0.1:1080";
    QTest::newRow("socks5h") << "https_proxy=socks5h://proxy.clima.test:9050" << service
                             << "socks5 proxy.clima.test:9050";
    const QString proxied = QStringLiteral("https_proxy=http://proxy.clima.test:3128;no_proxy=");
    const QString local = QStringLiteral("https://api.clima.test");
    QTest::newRow("no_proxy, the host") << proxied + "api.clima.test" << local << "none";
    QTest::newRow("no_proxy, a leading dot") << proxied + ".clima.test" << local << "none";
    QTest::newRow("no_proxy, the domain, for a host below it")
        << proxied + "clima.test" << local << "none";
    QTest::newRow("no_proxy, a leading dot, for the domain itself") << proxied + ".clima.test"
                                                                    << "https://clima.test"
                                                                    << "none";
    QTest::newRow("no_proxy, *") << proxied + "*" << service << "none";
    QTest::newRow("no_proxy, among others, spaced, in upper case")
        << proxied + "localhost, .EXAMPLE.org ,Clima.Test" << local << "none";
    QTest::newRow("NO_PROXY") << "https_proxy=http://proxy.clima.test:3128;NO_PROXY=.clima.test"
                              << local << "none";
    QTest::newRow("no_proxy, an address") << proxied + "127.0.0.1"
                                          << "https://127.0.0.1:8443"
                                          << "none";
    QTest::newRow("no_proxy, a network") << proxied + "10.0.0.0/8"
                                         << "https://10.1.2.3"
                                         << "none";
    QTest::newRow("no_proxy, an IPv6 address") << proxied + "[::1]"
                                               << "https://[::1]:8443"
                                               << "none";
    QTest::newRow("no_proxy, another domain")
        << proxied + ".example.org" << local << "http proxy.clima.test:3128";
    QTest::newRow("no_proxy, only a suffix of the name")
        << proxied + "ma.test" << local << "http proxy.clima.test:3128";
    QTest::newRow("no_proxy, another network") << proxied + "10.0.0.0/8"
                                               << "https://11.1.2.3"
                                               << "http proxy.clima.test:3128";
}

QString described(const proxy_route &route)
{
    switch (route.how) {
    case proxy_route::way::desktop:
        return QStringLiteral("default");
    case proxy_route::way::straight:
        return QStringLiteral("none");
    case proxy_route::way::named:
        break;
    }
    QString text = QStringLiteral("%1 %2:%3")
                       .arg(route.proxy.socks ? "socks5" : "http", route.proxy.host)
                       .arg(route.proxy.port);
    if (!route.proxy.user.isEmpty()) {
        text += u' ' + route.proxy.user + u' ' + route.proxy.password;
    }
    return text;
}

void tst_settings::proxies()
{
    QFETCH(QString, environment);
    QFETCH(QString, link);
    QFETCH(QString, proxy);
    const proxy_environment proxies(environment);
    set_environment(env_key, {});
    QCOMPARE(described(proxy_for(QUrl(link), load_settings().proxies)), proxy);
}

// A proxy the program cannot use as written stops it at start-up, naming the variable, rather
// than be bypassed.
void tst_settings::refuses_proxies_data()
{
    QTest::addColumn<QString>("environment");
    QTest::addColumn<QString>("message");
    const QString not_a_proxy = QStringLiteral(
        "A variável de ambiente %1 não é http:// ou socks5:// seguido de um servidor e, se "
        "preciso, uma porta. Corrija a variável ou apague-a para não usar proxy.");
    QTest::newRow("https:// proxy")
        << "https_proxy=https://127.0.0.1:18888"
        << "A variável de ambiente https_proxy pede um proxy https://, com TLS até o proxy, que o "
           "programa não sabe usar: escreva http:// (o túnel até o serviço continua cifrado). "
           "Corrija a variável ou apague-a para não usar proxy.";
    QTest::newRow("upper-case name, https://")
        << "HTTPS_PROXY=HTTPS://proxy.clima.test"
        << "A variável de ambiente HTTPS_PROXY pede um proxy https://, com TLS até o proxy, que o "
           "programa não sabe usar: escreva http:// (o túnel até o serviço continua cifrado). "
           "Corrija a variável ou apague-a para não usar proxy.";
    QTest::newRow("socks4") << "https_proxy=socks4://127.0.0.1:1080"
                            << not_a_proxy.arg("https_proxy");
    QTest::newRow("no host") << "http_proxy=http://:3128" << not_a_proxy.arg("http_proxy");
    QTest::newRow("port 0") << "https_proxy=http://proxy.clima.test:0"
                            << not_a_proxy.arg("https_proxy");
    QTest::newRow("port out of range")
        << "https_proxy=http://proxy.clima.test:65536" << not_a_proxy.arg("https_proxy");
    QTest::newRow("a path") << "https_proxy=http://proxy.clima.test:3128/proxy"
                            << not_a_proxy.arg("https_proxy");
    QTest::newRow("spaces inside")
        << "https_proxy=http://proxy clima.test:3128" << not_a_proxy.arg("https_proxy");
}

void tst_settings::refuses_proxies()
{
    QFETCH(QString, environment);
    QFETCH(QString, message);
    const proxy_environment proxies(environment);
    set_environment(env_key, {});
    try {
        load_settings();
        QFAIL("the proxy was accepted");
    } catch (const settings_error &error) {
        QCOMPARE(QString::fromUtf8(error.what()), message);
    }
}

QTEST_GUILESS_MAIN(tst_settings)
#include "tst_settings.moc"
