// The lookup against the sample-city service on loopback: fetch_weather plus read_report,
// beside the floor, a bare Qt GET of the same address read into memory; then the lookup
// repeated 1, 100 and 1000 times in one process, with the resident memory, the threads, the
// open descriptors and the child processes after each; the desktop's proxy asked of
// clima-desktop-proxy, as a lookup asks it where the environment names no proxy; and the first
// output line of a 1 MB answer, beside a bare Qt GET of one (bench/run prints both).
//
// lookup_bench SERVICE_ADDRESS [benchmark options]
// lookup_bench SERVICE_ADDRESS --first clima|bare: the first lookup of a new process, or a bare
// Qt GET that makes its own manager and first connection, timed once and printed in µs.

#include "desktop_proxy.h"
#include "output_line.h"
#include "report.h"
#include "request.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QTcpServer>
#include <QTcpSocket>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <memory>
#include <vector>

namespace {

const QByteArray api_key = "0123456789abcdef0123456789abcdef";
QByteArray service_address;

// Numbers of /proc/self/status, as "Threads:".
double status_field(const char *field)
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly)) {
        return 0;
    }
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith(field)) {
            return line.mid(qstrlen(field)).trimmed().split(' ').first().toDouble();
        }
    }
    return 0;
}

double open_descriptors()
{
    return QDir(QStringLiteral("/proc/self/fd")).entryList(QDir::Files | QDir::System).size();
}

// The processes whose parent this one is, a helper left running among them.
double child_processes()
{
    const QByteArray self = QByteArray::number(QCoreApplication::applicationPid());
    int children = 0;
    for (const QString &pid : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs)) {
        QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
        if (pid.front().isDigit() && stat.open(QIODevice::ReadOnly)) {
            // pid (command) state ppid: the command may hold any character.
            const QByteArray fields = stat.readAll();
            const QList<QByteArray> after = fields.mid(fields.lastIndexOf(')') + 2).split(' ');
            children += after.value(1) == self ? 1 : 0;
        }
    }
    return children;
}

bool lookup(benchmark::State &state)
{
    try {
        const weather_report report = read_report(fetch_weather(QStringLiteral("Lisboa")));
        benchmark::DoNotOptimize(report.atual.constData());
        return true;
    } catch (const std::exception &error) {
        state.SkipWithError(error.what());
        return false;
    }
}

void fetch_and_read(benchmark::State &state)
{
    for (auto _ : state) {
        if (!lookup(state)) {
            break;
        }
    }
}

// One GET of link, read whole into memory.
bool get(QNetworkAccessManager &manager, const QUrl &link)
{
    std::unique_ptr<QNetworkReply> reply(manager.get(QNetworkRequest(link)));
    QEventLoop loop;
    QObject::connect(reply.get(), &QNetworkReply::finished, &loop, &QEventLoop::quit);
    loop.exec();
    const QByteArray body = reply->readAll();
    benchmark::DoNotOptimize(body.constData());
    return reply->error() == QNetworkReply::NoError;
}

// One GET of the same address as the lookup's.
bool get(QNetworkAccessManager &manager)
{
    return get(manager,
        QUrl(QString::fromLatin1(service_address + "/data/2.5/weather?q=Lisboa&appid=" + api_key)));
}

void bare_get(benchmark::State &state)
{
    QNetworkAccessManager manager;
    for (auto _ : state) {
        if (!get(manager)) {
            state.SkipWithError("the bare GET failed");
            break;
        }
    }
}

// The first lookup of a process pays for what later ones reuse: the manager, its thread, the
// first connection; the bare GET pays for its own manager and connection too.
int first(const char *which)
{
    QElapsedTimer timer;
    timer.start();
    bool done = false;
    if (qstrcmp(which, "clima") == 0) {
        try {
            benchmark::DoNotOptimize(read_report(fetch_weather(QStringLiteral("Lisboa"))).atual);
            done = true;
        } catch (const std::exception &error) {
            std::fprintf(stderr, "lookup_bench: %s\n", error.what());
        }
    } else {
        QNetworkAccessManager manager;
        done = get(manager);
    }
    const qint64 elapsed = timer.nsecsElapsed();
    if (!done) {
        return 1;
    }
    std::printf("%.1f\n", elapsed / 1000.0);
    return 0;
}

// Each run adds its lookups to those before it, in the same process.
void repeated(benchmark::State &state)
{
    for (auto _ : state) {
        if (!lookup(state)) {
            break;
        }
    }
    state.counters["rss_mib"] = status_field("VmRSS:") / 1024;
    state.counters["peak_mib"] = status_field("VmHWM:") / 1024;
    state.counters["threads"] = status_field("Threads:");
    state.counters["descriptors"] = open_descriptors();
    state.counters["children"] = child_processes();
}

// The helper started, answered (the environment names no proxy) and reaped.
void desktop_proxy_asked(benchmark::State &state)
{
    const QUrl origin(QString::fromLatin1(service_address));
    for (auto _ : state) {
        try {
            benchmark::DoNotOptimize(
                desktop_proxy(origin, 10'000, desktop_proxy_helper()).constData());
        } catch (const std::exception &error) {
            state.SkipWithError(error.what());
            break;
        }
    }
}

// A weather answer of about 1 MB: its conditions in Portuguese, accents and all, a line
// separator now and then.
QJsonObject megabyte_answer()
{
    QJsonArray weather;
    const QString condition = QStringLiteral("chuva fraca à noite, céu nublado\u2028");
    for (qsizetype size = 0; size < 1'000'000; size += condition.size() + 30) {
        weather.append(QJsonObject {{QStringLiteral("main"), QStringLiteral("Rain")},
            {QStringLiteral("description"), condition}});
    }
    return QJsonObject {{QStringLiteral("weather"), weather}};
}

void megabyte_line(benchmark::State &state)
{
    const QJsonObject answer = megabyte_answer();
    for (auto _ : state) {
        benchmark::DoNotOptimize(answer_line(answer).constData());
    }
}

// The bare GET of the same answer, from a server on loopback in this thread that answers every
// request on a connection with it.
void megabyte_get(benchmark::State &state)
{
    const QByteArray body = QJsonDocument(megabyte_answer()).toJson(QJsonDocument::Compact);
    const QByteArray response = "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\n"
                                "Content-Length: "
        + QByteArray::number(body.size()) + "\r\n\r\n" + body;
    QTcpServer server;
    if (!server.listen(QHostAddress::LocalHost)) {
        state.SkipWithError("no port on loopback");
        return;
    }
    QObject::connect(&server, &QTcpServer::newConnection, [&server, &response] {
        while (QTcpSocket *socket = server.nextPendingConnection()) {
            auto received = std::make_shared<QByteArray>();
            QObject::connect(socket, &QTcpSocket::readyRead, socket, [socket, received, &response] {
                *received += socket->readAll();
                for (qsizetype end; (end = received->indexOf("\r\n\r\n")) >= 0;) {
                    received->remove(0, end + 4);
                    socket->write(response);
                }
            });
        }
    });
    const QUrl link(QStringLiteral("http://127.0.0.1:%1/").arg(server.serverPort()));
    QNetworkAccessManager manager;
    for (auto _ : state) {
        if (!get(manager, link)) {
            state.SkipWithError("the bare GET of a 1 MB answer failed");
            break;
        }
    }
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    if (argc < 2) {
        std::fprintf(stderr, "usage: lookup_bench SERVICE_ADDRESS [benchmark options]\n");
        return 2;
    }
    service_address = argv[1];
    qputenv("CLIMA_SERVICE_URL", service_address);
    qputenv("CLIMA_API_KEY", api_key);
    if (argc == 4 && qstrcmp(argv[2], "--first") == 0) {
        return first(argv[3]);
    }
    // QCoreApplication keeps argc and argv: the benchmark library gets a copy without the address.
    std::vector<char *> options {argv[0]};
    options.insert(options.end(), argv + 2, argv + argc);
    int count = int(options.size());
    benchmark::Initialize(&count, options.data());

    // Alternated, so that a slow moment of the machine falls on both.
    for (int round = 0; round < 10; ++round) {
        benchmark::RegisterBenchmark("bare_get", bare_get)
            ->Unit(benchmark::kMicrosecond)
            ->MinTime(0.2);
        benchmark::RegisterBenchmark("fetch_and_read", fetch_and_read)
            ->Unit(benchmark::kMicrosecond)
            ->MinTime(0.2);
    }
    for (int round = 0; round < 10; ++round) {
        benchmark::RegisterBenchmark("megabyte_get", megabyte_get)
            ->Unit(benchmark::kMicrosecond)
            ->MinTime(0.2);
        benchmark::RegisterBenchmark("megabyte_line", megabyte_line)
            ->Unit(benchmark::kMicrosecond)
            ->MinTime(0.2);
    }
    benchmark::RegisterBenchmark("desktop_proxy", desktop_proxy_asked)
        ->Unit(benchmark::kMicrosecond)
        ->MinTime(0.5);
    for (const int count : {1, 100, 1000}) {
        benchmark::RegisterBenchmark("repeated", repeated)
            ->Iterations(count)
            ->Unit(benchmark::kMicrosecond);
    }
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
