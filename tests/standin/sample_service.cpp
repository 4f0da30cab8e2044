// clima-sample-service [--port N]: the weather service for a few sample cities, on loopback.

#include "sample_cities.h"

#include <QCommandLineParser>
#include <QCoreApplication>

#include <cstdio>

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QCommandLineParser parser;
    parser.setApplicationDescription(
        QStringLiteral("Answers as the OpenWeatherMap current-weather service for: %1.")
            .arg(sample_city_names().join(QStringLiteral(", "))));
    parser.addHelpOption();
    const QCommandLineOption port_option(QStringLiteral("port"),
                                         QStringLiteral("Port on 127.0.0.1; 0 takes a free one."),
                                         QStringLiteral("port"), QStringLiteral("0"));
    parser.addOption(port_option);
    parser.process(app);

    bool is_number = false;
    const uint port = parser.value(port_option).toUInt(&is_number);
    if (!is_number || port > 65535) {
        std::fprintf(stderr, "clima-sample-service: --port takes a number from 0 to 65535\n");
        return 2;
    }
    stand_in_service service(sample_city_answer);
    if (!service.listen(quint16(port))) {
        std::fprintf(stderr, "clima-sample-service: cannot listen on 127.0.0.1:%u\n", port);
        return 1;
    }
    // The first line is the address, for scripts that start the service on a free port.
    std::printf("%s\n", qPrintable(service.address()));
    std::printf("cidades de exemplo: %s; qualquer outra dá \"city not found\".\n",
                sample_city_names().join(QStringLiteral(", ")).toUtf8().constData());
    std::fflush(stdout);
    return app.exec();
}
