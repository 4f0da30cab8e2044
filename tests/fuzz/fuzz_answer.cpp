// Any body the network can send: decoded, read and given a picture, it either fails with one
// of the two failures or yields a report in the window's number formats.

#include "report.h"
#include "request.h"

#include <QRegularExpression>

#include <cstdint>
#include <cstdlib>

namespace {

void require(bool property, const char *what)
{
    if (!property) {
        std::fprintf(stderr, "fuzz_answer: broken property: %s\n", what);
        std::abort();
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    static const QRegularExpression two_decimals(QStringLiteral("^-?[0-9]+\\.[0-9]{2}$"));
    static const QRegularExpression whole(QStringLiteral("^-?[0-9]+$"));
    const QByteArray body(reinterpret_cast<const char *>(data), qsizetype(size));
    QJsonObject informacao;
    try {
        informacao = decode_answer(body, 200);
    } catch (const request_failure &) {
        return 0;
    }
    weather_report report;
    try {
        report = read_report(informacao);
    } catch (const report_unreadable &) {
        return 0;
    }
    require(two_decimals.match(report.atual).hasMatch(), "atual has two decimals");
    require(whole.match(report.maximo).hasMatch(), "maximo is whole");
    require(whole.match(report.minimo).hasMatch(), "minimo is whole");
    for (int horas = 0; horas < 24; ++horas) {
        const picture_id picture = choose_image(report.clima, horas);
        require(
            picture >= picture_id::nuvem && picture <= picture_id::erro, "a picture of the six");
    }
    return 0;
}
