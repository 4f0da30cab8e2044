// clima-sample-service [--port N] [--delay-ms MS]: the weather service for a few sample cities,
// on loopback. Each request is logged on standard error, with the time it came in.

#include "sample_cities.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDateTime>

#include <cstdio>

int main(int argc, char *argv[])
{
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
    // The log shows the path and the city, never the key.
    stand_in_service service(
        [delay](const recorded_request &request) {
            std::fprintf(stderr, "clima-sample-service: %lld %s q=%s\n",
                QDateTime::currentMSecsSinceEpoch(), request.path.constData(),
                request.parameter("q").constData());
            std::fflush(stderr);
            stand_in_answer answer = sample_city_answer(request);
            answer.delay_ms = delay;
            return answer;
        },
        stand_in_service::recording::off);
    if (!service.listen(quint16(port))) {
        std::fprintf(stderr, "clima-sample-service: cannot listen on 127.0.0.1:%u\n", port);
        return 1;
    }
    // The first line is the address, for scripts that start the service on a free port.
    std::printf("%s\n", qPrintable(service.address()));
    std::printf("cidades de exemplo: %s; qualquer outra dá \"city not found\".\n",
        cities.toUtf8().constData());
    std::fflush(stdout);
    return app.exec();
}
