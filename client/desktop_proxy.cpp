#include "desktop_proxy.h"

#include "lookup_words.h"
#include "request.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QProcess>
#include <QTimer>

#include <sys/prctl.h>
#include <unistd.h>

#include <csignal>

namespace {

// One line of a proxy's address is far less.
constexpr qsizetype answer_bytes = 4096;

[[noreturn]] void fail_unreadable()
{
    fail_lookup(QStringLiteral("a configuração de proxy do sistema deu uma resposta ilegível"));
}

// The scheme, host and port of link, the port written even where it is the scheme's own.
QString origin_of(const QUrl &link)
{
    QUrl origin;
    origin.setScheme(link.scheme());
    origin.setHost(link.host());
    origin.setPort(link.port(link.scheme() == u"https" ? 443 : 80));
    return origin.toString(QUrl::FullyEncoded);
}

// Only what the helper writes: an http:// or socks5h:// proxy, nothing after its port.
bool is_proxy(const QByteArray &line)
{
    const QUrl proxy(QString::fromUtf8(line), QUrl::StrictMode);
    return proxy.isValid() && (proxy.scheme() == u"http" || proxy.scheme() == u"socks5h")
        && !proxy.host().isEmpty() && proxy.path().isEmpty() && !proxy.hasQuery()
        && !proxy.hasFragment();
}

// The helper's answer: one line, the proxy or nothing.
QByteArray read_answer(const QByteArray &output)
{
    if (!output.endsWith('\n') || output.count('\n') != 1) {
        fail_unreadable();
    }
    const QByteArray line = output.chopped(1);
    if (!line.isEmpty() && !is_proxy(line)) {
        fail_unreadable();
    }
    return line;
}

} // namespace

QByteArray desktop_proxy(const QUrl &origin, int stall_ms, const QString &helper)
{
    if (helper.isEmpty()) {
        return {};
    }
    // The desktop's configuration may fetch a PAC file and run it, and a script may never
    // return: asked in a process of its own, which is killed when the lookup gives up, so that
    // it costs nothing after it and holds back no later lookup. Its own lines on standard error
    // (Qt's, libproxy's) would stand beside the program's one line.
    QProcess asking;
    asking.setProgram(helper);
    asking.setArguments({origin_of(origin)});
    asking.setStandardInputFile(QProcess::nullDevice());
    asking.setStandardErrorFile(QProcess::nullDevice());
    // Nor does it outlive the program, when the program is killed or crashes while it asks.
    const pid_t parent = getpid();
    asking.setChildProcessModifier([parent] {
        prctl(PR_SET_PDEATHSIG, SIGKILL);
        if (getppid() != parent) {
            _exit(1);
        }
    });
    QByteArray output;
    QEventLoop loop;
    // Neither end: the application is quitting, which ends every event loop.
    enum class end { none, answered, unstarted, flooded, stalled } ended = end::none;
    const auto finish = [&](end how) {
        ended = how;
        loop.quit();
    };
    QObject::connect(&asking, &QProcess::finished, &loop, [&] { finish(end::answered); });
    QObject::connect(&asking, &QProcess::errorOccurred, &loop, [&](QProcess::ProcessError error) {
        if (error == QProcess::FailedToStart) {
            finish(end::unstarted);
        }
    });
    QObject::connect(&asking, &QProcess::readyReadStandardOutput, &loop, [&] {
        output += asking.readAllStandardOutput();
        if (output.size() > answer_bytes) {
            finish(end::flooded);
        }
    });
    QTimer stall;
    stall.setSingleShot(true);
    stall.setTimerType(Qt::PreciseTimer);
    QObject::connect(&stall, &QTimer::timeout, &loop, [&] { finish(end::stalled); });
    asking.start();
    stall.start(stall_ms);
    if (ended == end::none) {
        loop.exec();
    }
    QObject::disconnect(&asking, nullptr, &loop, nullptr);
    if (asking.state() != QProcess::NotRunning) {
        // Killed, it ends at once; waiting reaps it.
        asking.kill();
        asking.waitForFinished();
    }
    switch (ended) {
    case end::none:
        throw lookup_abandoned();
    case end::unstarted:
        fail_lookup(
            QStringLiteral("o programa que lê a configuração de proxy do sistema (%1) não pôde "
                           "ser iniciado")
                .arg(helper));
    case end::flooded:
        fail_unreadable();
    case end::stalled:
        fail_lookup(QStringLiteral("a configuração de proxy do sistema ficou %1 sem responder")
                        .arg(seconds(stall_ms)));
    case end::answered:
        break;
    }
    if (asking.exitStatus() != QProcess::NormalExit || asking.exitCode() != 0) {
        fail_lookup(
            QStringLiteral("o programa que lê a configuração de proxy do sistema (%1) falhou")
                .arg(helper));
    }
    return read_answer(output + asking.readAllStandardOutput());
}

QString desktop_proxy_helper()
{
    return QCoreApplication::applicationDirPath() + QStringLiteral("/clima-desktop-proxy");
}
