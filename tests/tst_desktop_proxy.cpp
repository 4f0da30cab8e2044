#include "capture.h"
#include "desktop_proxy.h"
#include "request.h"
#include "sandbox.h"

#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <memory>

namespace {

const int time_factor = std::max(1, qEnvironmentVariableIntValue("CLIMA_TIME_FACTOR"));
const int stall_ms = 400 * time_factor;
// The stall of a question that is to be answered, and the longest wait for a process to start
// or end: far over a loaded machine's.
const int start_ms = 5000 * time_factor;

// The stall as the message writes it; a slow machine's, longer, as the program writes it.
const QString stall_text = time_factor == 1
    ? QStringLiteral("0,4 s")
    : QLocale(QLocale::Portuguese, QLocale::Brazil).toString(stall_ms / 1000.0, 'g', 6)
        + QStringLiteral(" s");

const QString direct = QStringLiteral("direct");
const QString unreadable
    = QStringLiteral("falha na consulta: a configuração de proxy do sistema deu uma resposta "
                     "ilegível");

// What desktop_proxy gave: its answer, "direct" for an empty one, or the failure's message.
QString outcome(const QUrl &origin, int stall, const QString &helper)
{
    try {
        const QByteArray proxy = desktop_proxy(origin, stall, helper);
        return proxy.isEmpty() ? direct : QString::fromUtf8(proxy);
    } catch (const request_failure &failure) {
        return QString::fromUtf8(failure.what());
    }
}

bool exists(pid_t pid)
{
    return kill(pid, 0) == 0 || errno != ESRCH;
}

// Neither gone nor a zombie: an orphan is reaped by whatever process the system hands it to,
// which may never reap it.
bool running(pid_t pid)
{
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly)) {
        return false;
    }
    const QByteArray fields = stat.readAll();
    // The state follows the command's name in parentheses, which may hold any character.
    return fields.mid(fields.lastIndexOf(')') + 2, 1) != "Z";
}

} // namespace

class tst_desktop_proxy : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void origin_only_data();
    void origin_only();
    void answers_data();
    void answers();
    void helpers_errors_stay_its_own();
    void never_answers();
    void quitting_meanwhile();
    void killed_meanwhile();
    void real_helper_data();
    void real_helper();
    void real_helper_through_the_call();
    void no_helper_asks_nothing();

private:
    // A stand-in helper, a shell script of body, in the test's own folder.
    QString helper(const QString &name, const QByteArray &body);
    // One that writes its process id into pid_file and never answers.
    QString silent_helper();
    QList<pid_t> started_pids();
    // The environment of the real helper: none of the desktop's, so that only the proxy
    // variables of a row speak, whatever desktop runs the tests.
    static void without_desktop(QProcessEnvironment &environment);

    sandbox home;
    QTemporaryDir folder;
    QString pid_file;
};

void tst_desktop_proxy::initTestCase()
{
    QVERIFY(folder.isValid());
    pid_file = folder.filePath(QStringLiteral("pids"));
    for (const char *variable : {"XDG_CURRENT_DESKTOP", "DESKTOP_SESSION",
             "GNOME_DESKTOP_SESSION_ID", "KDE_FULL_SESSION", "KDE_SESSION_VERSION"}) {
        qunsetenv(variable);
    }
}

// Qt's warnings fail the test function they come in: a QProcess destroyed while its process
// still runs among them.
void tst_desktop_proxy::init()
{
    QTest::failOnWarning(QRegularExpression(QStringLiteral(".*")));
}

QString tst_desktop_proxy::helper(const QString &name, const QByteArray &body)
{
    const QString path = folder.filePath(name);
    QFile script(path);
    if (!script.open(QIODevice::WriteOnly | QIODevice::Truncate)
        || script.write("#!/bin/sh\n" + body + '\n') < 0) {
        qFatal("no stand-in helper %s", qPrintable(path));
    }
    script.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    return path;
}

QString tst_desktop_proxy::silent_helper()
{
    return helper(
        QStringLiteral("silent"), "echo $$ >>'" + pid_file.toUtf8() + "'\nexec sleep 600");
}

// The process ids that the stand-ins wrote, one a line, since the file was last removed.
QList<pid_t> tst_desktop_proxy::started_pids()
{
    QList<pid_t> pids;
    QFile file(pid_file);
    if (file.open(QIODevice::ReadOnly)) {
        for (const QByteArray &line : file.readAll().split('\n')) {
            if (!line.isEmpty()) {
                pids.append(line.toInt());
            }
        }
    }
    return pids;
}

void tst_desktop_proxy::without_desktop(QProcessEnvironment &environment)
{
    for (const char *variable :
        {"XDG_CURRENT_DESKTOP", "DESKTOP_SESSION", "GNOME_DESKTOP_SESSION_ID", "KDE_FULL_SESSION",
            "KDE_SESSION_VERSION", "http_proxy", "https_proxy", "HTTP_PROXY", "HTTPS_PROXY",
            "all_proxy", "ALL_PROXY", "no_proxy", "NO_PROXY"}) {
        environment.remove(QString::fromLatin1(variable));
    }
}

// A proxy script is code from the network: it gets the scheme, host and port of the service,
// and nothing of the path, the query (the city, the key) or a user.
void tst_desktop_proxy::origin_only_data()
{
    QTest::addColumn<QUrl>("link");
    QTest::addColumn<QString>("handed");

    QTest::newRow("https, a path and the key")
        << QUrl(QStringLiteral("https://api.clima.test/data/2.5/weather?q=S%C3%A3o%20Paulo"
                               "&appid=0123456789abcdef0123456789abcdef"))
        << QStringLiteral("https://api.clima.test:443");
    QTest::newRow("http with its port")
        << QUrl(QStringLiteral("http://127.0.0.1:8080/data/2.5/weather?q=Lisboa&appid=KEY"))
        << QStringLiteral("http://127.0.0.1:8080");
    QTest::newRow("http without a port")
        << QUrl(QStringLiteral("http://clima.test/weather?appid=KEY"))
        << QStringLiteral("http://clima.test:80");
    QTest::newRow("a user, a password and a fragment")
        << QUrl(QStringLiteral("https://user:secret@clima.test:8443/x?appid=KEY#part"))
        << QStringLiteral("https://clima.test:8443");
    QTest::newRow("IPv6") << QUrl(QStringLiteral("https://[::1]:18443/data?appid=KEY"))
                          << QStringLiteral("https://[::1]:18443");
    QTest::newRow("a name outside ASCII") << QUrl(QStringLiteral("https://clíma.test/x?appid=KEY"))
                                          << QStringLiteral("https://xn--clma-wpa.test:443");
}

void tst_desktop_proxy::origin_only()
{
    QFETCH(QUrl, link);
    QFETCH(QString, handed);

    const QString recorded = folder.filePath(QStringLiteral("argv"));
    const QString stdin_copy = folder.filePath(QStringLiteral("stdin"));
    QFile::remove(recorded);
    QFile::remove(stdin_copy);
    const QString recorder = helper(QStringLiteral("recorder"),
        QByteArray("printf '[%s]\\n' \"$@\" >'" + recorded.toUtf8() + "'\ncat >'"
            + stdin_copy.toUtf8() + "'\necho"));
    QCOMPARE(outcome(link, start_ms, recorder), direct);

    QFile arguments(recorded);
    QVERIFY(arguments.open(QIODevice::ReadOnly));
    QCOMPARE(QString::fromUtf8(arguments.readAll()), QStringLiteral("[%1]\n").arg(handed));
    QFile input(stdin_copy);
    QVERIFY(input.open(QIODevice::ReadOnly));
    QCOMPARE(input.readAll(), QByteArray());
}

// What a helper writes or does, and what the lookup makes of it.
void tst_desktop_proxy::answers_data()
{
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QString>("expected");

    const QString failed = QStringLiteral("falha na consulta: o programa que lê a configuração "
                                          "de proxy do sistema (%1) falhou");
    QTest::newRow("direct") << QByteArray("echo") << direct;
    QTest::newRow("an http proxy")
        << QByteArray("echo http://proxy.test:3128") << QStringLiteral("http://proxy.test:3128");
    QTest::newRow("a user and a password") << QByteArray("echo 'http://us%40r:p%3Ass@[::1]:3128'")
                                           << QStringLiteral("http://us%40r:p%3Ass@[::1]:3128");
    QTest::newRow("SOCKS 5") << QByteArray("echo socks5h://127.0.0.1:1080")
                             << QStringLiteral("socks5h://127.0.0.1:1080");
    QTest::newRow("no line's end") << QByteArray("printf http://proxy.test:3128") << unreadable;
    QTest::newRow("nothing") << QByteArray("true") << unreadable;
    QTest::newRow("two lines") << QByteArray("echo http://a.test:1; echo http://b.test:2")
                               << unreadable;
    QTest::newRow("words") << QByteArray("echo 'proxy: none'") << unreadable;
    QTest::newRow("a path after the port")
        << QByteArray("echo http://proxy.test:3128/pac") << unreadable;
    QTest::newRow("another scheme") << QByteArray("echo ftp://proxy.test:21") << unreadable;
    QTest::newRow("a flood") << QByteArray("exec yes http://proxy.test:3128") << unreadable;
    QTest::newRow("an error status") << QByteArray("echo http://proxy.test:3128; exit 3") << failed;
    QTest::newRow("a crash") << QByteArray("echo; kill -SEGV $$") << failed;
}

void tst_desktop_proxy::answers()
{
    QFETCH(QByteArray, body);
    QFETCH(QString, expected);

    const QString path = helper(QStringLiteral("answering"), body);
    QCOMPARE(outcome(QUrl(QStringLiteral("https://clima.test/x")), start_ms, path),
        expected.contains(u"%1") ? expected.arg(path) : expected);
}

// A missing helper is a broken install, told with the file it looked for; and whatever the
// helper writes on standard error stays out of the program's one line there.
void tst_desktop_proxy::helpers_errors_stay_its_own()
{
    const QString missing = folder.filePath(QStringLiteral("missing"));
    QCOMPARE(outcome(QUrl(QStringLiteral("https://clima.test/x")), start_ms, missing),
        QStringLiteral("falha na consulta: o programa que lê a configuração de proxy do sistema "
                       "(%1) não pôde ser iniciado")
            .arg(missing));

    const QString talkative
        = helper(QStringLiteral("talkative"), "echo 'qt.network: a warning' >&2\necho");
    capture error(stderr);
    QCOMPARE(outcome(QUrl(QStringLiteral("https://clima.test/x")), start_ms, talkative), direct);
    QCOMPARE(error.text(), QByteArray());
}

// A question that never returns is told at the stall, its process killed and reaped, and the
// next lookup waits its own whole stall, with a process of its own.
void tst_desktop_proxy::never_answers()
{
    QFile::remove(pid_file);
    const QString silent = silent_helper();
    const QString told = QStringLiteral(
        "falha na consulta: a configuração de proxy do sistema ficou %1 sem responder")
                             .arg(stall_text);
    for (int lookup = 1; lookup <= 2; ++lookup) {
        QElapsedTimer waited;
        waited.start();
        QCOMPARE(outcome(QUrl(QStringLiteral("https://clima.test/x?appid=KEY")), stall_ms, silent),
            told);
        QVERIFY2(waited.elapsed() >= stall_ms, qPrintable(QString::number(waited.elapsed())));
        const QList<pid_t> pids = started_pids();
        QCOMPARE(pids.size(), lookup);
        QVERIFY2(!exists(pids.last()), qPrintable(QString::number(pids.last())));
    }
}

// The application's quitting ends every event loop of its thread, the lookup's among them: the
// question is dropped, and its process with it.
void tst_desktop_proxy::quitting_meanwhile()
{
    QFile::remove(pid_file);
    const QString silent = silent_helper();
    QString told;
    std::unique_ptr<QThread> looking(QThread::create([&] {
        told = outcome(QUrl(QStringLiteral("https://clima.test/x")), 60'000 * time_factor, silent);
    }));
    looking->start();
    QTRY_VERIFY_WITH_TIMEOUT(!started_pids().isEmpty(), start_ms);
    looking->quit();
    QVERIFY(looking->wait(start_ms));
    QCOMPARE(
        told, QStringLiteral("falha na consulta: o programa foi encerrado durante a consulta"));
    QVERIFY(!exists(started_pids().first()));
}

// A program killed while it asks (or crashing, the same to the kernel) leaves no question
// running.
void tst_desktop_proxy::killed_meanwhile()
{
    QFile::remove(pid_file);
    const QString silent = silent_helper();
    QProcess asker;
    asker.start(QStringLiteral(CLIMA_DESKTOP_PROXY_ASKER), {silent});
    QTRY_VERIFY_WITH_TIMEOUT(!started_pids().isEmpty(), start_ms);
    asker.kill();
    QVERIFY(asker.waitForFinished(start_ms));
    const pid_t question = started_pids().first();
    // The kernel's signal at the asker's death has been seen to take seconds on a loaded
    // machine; a question left to run lives ten minutes.
    QTRY_VERIFY2_WITH_TIMEOUT(
        !running(question), qPrintable(QString::number(question)), 6 * start_ms);
}

// The real helper, in an environment of the row's alone: Qt's generic back-end and libproxy's
// both read these variables, so the answer is the same whichever this Qt is built with.
void tst_desktop_proxy::real_helper_data()
{
    QTest::addColumn<QStringList>("variables");
    QTest::addColumn<QString>("origin");
    QTest::addColumn<QByteArray>("written");

    QTest::newRow("none") << QStringList() << QStringLiteral("https://clima.test:443")
                          << QByteArray("\n");
    QTest::newRow("https_proxy") << QStringList {QStringLiteral(
        "https_proxy=http://127.0.0.1:3128")}
                                 << QStringLiteral("https://clima.test:443")
                                 << QByteArray("http://127.0.0.1:3128\n");
    QTest::newRow("http_proxy, for http")
        << QStringList {QStringLiteral("http_proxy=http://127.0.0.1:8080")}
        << QStringLiteral("http://clima.test:80") << QByteArray("http://127.0.0.1:8080\n");
    QTest::newRow("a user and a password to encode")
        << QStringList {QStringLiteral("https_proxy=http://us%40r:p%3As%20s@127.0.0.1:3128")}
        << QStringLiteral("https://clima.test:443")
        << QByteArray("http://us%40r:p%3As%20s@127.0.0.1:3128\n");
    QTest::newRow("SOCKS 5") << QStringList {QStringLiteral("https_proxy=socks5://[::1]:1080")}
                             << QStringLiteral("https://clima.test:443")
                             << QByteArray("socks5h://[::1]:1080\n");
    QTest::newRow("no_proxy") << QStringList {QStringLiteral("https_proxy=http://127.0.0.1:3128"),
        QStringLiteral("no_proxy=clima.test")}
                              << QStringLiteral("https://clima.test:443") << QByteArray("\n");
}

void tst_desktop_proxy::real_helper()
{
    QFETCH(QStringList, variables);
    QFETCH(QString, origin);
    QFETCH(QByteArray, written);

    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    without_desktop(environment);
    for (const QString &variable : variables) {
        const qsizetype equals = variable.indexOf(u'=');
        environment.insert(variable.left(equals), variable.mid(equals + 1));
    }
    QProcess asking;
    asking.setProcessEnvironment(environment);
    asking.start(QStringLiteral(CLIMA_DESKTOP_PROXY), {origin});
    QVERIFY(asking.waitForFinished(start_ms));
    const QByteArray said = asking.readAllStandardError();
    QCOMPARE(asking.exitStatus(), QProcess::NormalExit);
    QVERIFY2(asking.exitCode() == 0,
        qPrintable(QStringLiteral("exit status %1: %2")
                       .arg(asking.exitCode())
                       .arg(QString::fromUtf8(said))));
    QCOMPARE(asking.readAllStandardOutput(), written);
}

// The real helper as the lookup asks it: the environment of the tests names no proxy.
void tst_desktop_proxy::real_helper_through_the_call()
{
    const QUrl link(QStringLiteral("https://clima.test/data/2.5/weather?q=Lisboa&appid=KEY"));
    QCOMPARE(outcome(link, start_ms, QStringLiteral(CLIMA_DESKTOP_PROXY)), direct);
    proxy_environment named(QStringLiteral("https_proxy=http://127.0.0.1:3128"));
    QCOMPARE(outcome(link, start_ms, QStringLiteral(CLIMA_DESKTOP_PROXY)),
        QStringLiteral("http://127.0.0.1:3128"));
}

void tst_desktop_proxy::no_helper_asks_nothing()
{
    QCOMPARE(
        desktop_proxy(QUrl(QStringLiteral("https://clima.test/x")), stall_ms, {}), QByteArray());
}

QTEST_GUILESS_MAIN(tst_desktop_proxy)
#include "tst_desktop_proxy.moc"
