// clima-sample-service [--port N] [--delay-ms MS]: the weather service for a few sample cities,
// on loopback, so that Clima can be tried without a key or a network. Each request is logged
// on standard error, with the time it came in.

#include "request_head.h"
#include "sample_cities.h"
#include "utf8_locale.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDateTime>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>

#include <cstdio>

namespace {

QByteArray http_answer(const sample_answer &answer)
{
    const QByteArray reason = answer.status == 200 ? "OK" : "Not Found";
    return "HTTP/1.1 " + QByteArray::number(answer.status) + ' ' + reason
        + "\r\nContent-Type: application/json; charset=utf-8\r\nContent-Length: "
        + QByteArray::number(answer.body.size()) + "\r\nConnection: close\r\n\r\n" + answer.body;
}

// One request a connection: the head is read, the answer written after delay_ms, then the
// connection is closed.
void serve(QTcpSocket *socket, int delay_ms)
{
    QObject::connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
    read_request_head(socket, [socket, delay_ms](const request_head &request) {
        const QByteArray q = request.parameter("q");
        // The log shows the path and the city, never the key.
        std::fprintf(stderr, "clima-sample-service: %lld %s q=%s\n",
            QDateTime::currentMSecsSinceEpoch(), request.path.constData(), q.constData());
        std::fflush(stderr);
        const QByteArray answer = http_answer(sample_city_answer(request.path, q));
        QTimer::singleShot(delay_ms, socket, [socket, answer] {
            socket->write(answer);
            socket->disconnectFromHost();
        });
    });
}

} // namespace

int main(int argc, char *argv[])
{
    use_utf8_locale();
    QCoreApplication app(argc, argv);
    const QString cities = sample_city_names().join(QStringLiteral(", "));
    QCommandLineParser parser;
    parser.setApplicationDescription(
        QStringLiteral("Answers as the OpenWeatherMap current-weather service for: %1.")
            .arg(cities));
    parser.addHelpOption();
    const QCommandLineOption port_option(QStringLiteral("port"),
        QStringLiteral("Port on 127.0.0.1; 0 takes a free one."), QStringLiteral("port"),
        QStringLiteral("0"));
    parser.addOption(port_option);
    const QCommandLineOption delay_option(QStringLiteral("delay-ms"),
        QStringLiteral("Wait this long before each answer, as a slow network would."),
        QStringLiteral("ms"), QStringLiteral("0"));
    parser.addOption(delay_option);
    parser.process(app);

    bool is_number = false;
    const uint port = parser.value(port_option).toUInt(&is_number);
    if (!is_number || port > 65535) {
        std::fprintf(stderr, "clima-sample-service: --port takes a number from 0 to 65535\n");
        return 2;
    }
    const int delay = parser.value(delay_option).toInt(&is_number);
    if (!is_number || delay < 0) {
        std::fprintf(stderr, "clima-sample-service: --delay-ms takes a number of milliseconds\n");
        return 2;
    }
    QTcpServer server;
    QObject::connect(&server, &QTcpServer::newConnection, &server, [&server, delay] {
        while (QTcpSocket *socket = server.nextPendingConnection()) {
            serve(socket, delay);
        }
    });
    if (!server.listen(QHostAddress::LocalHost, quint16(port))) {
        std::fprintf(stderr, "clima-sample-service: cannot listen on 127.0.0.1:%u\n", port);
        return 1;
    }
    // The first line is the address, for scripts that start the service on a free port.
    std::printf("http://127.0.0.1:%u\n", server.serverPort());
    std::printf("cidades de exemplo: %s; qualquer outra dá \"city not found\".\n",
        cities.toUtf8().constData());
    std::fflush(stdout);
    return app.exec();
}
