/*
 * Turns the service's JSON answer into the texts of a weather report, sorts refusals by their code
 * and picks a picture for the condition. read_report takes the temperatures from "main" and the
 * condition from the first entry of "weather"; a missing or mistyped piece throws
 * report_unreadable, so no partial report is returned. read_refusal and choose_image throw nothing
 * of their own and fall back to none and erro.
 */
#include "report.h"

#include <QJsonArray>

#include <array>
#include <charconv>

namespace {

constexpr double kelvin_offset = 273.15;

double celsius(const QJsonObject &main, QLatin1String key)
{
    const QJsonValue value = main.value(key);
    if (!value.isDouble()) {
        throw report_unreadable();
    }
    return value.toDouble() - kelvin_offset;
}

QString condition(const QJsonObject &informacao)
{
    const QJsonValue weather = informacao.value(QLatin1String("weather"));
    // The emptiness check has to precede first(), which needs an element.
    if (!weather.isArray() || weather.toArray().isEmpty()) {
        throw report_unreadable();
    }
    const QJsonValue first = weather.toArray().first();
    if (!first.isObject()) {
        throw report_unreadable();
    }
    const QJsonValue main = first.toObject().value(QLatin1String("main"));
    if (!main.isString()) {
        throw report_unreadable();
    }
    return main.toString();
}

// std::to_chars rounds from the exact binary value, ties to even, keeps the sign of -0 and,
// unlike printf and QString::number, never looks at the locale.
QString fixed(double value, int decimals)
{
    // The largest double has 309 integer digits.
    std::array<char, 320> buffer;
    const auto result = std::to_chars(
        buffer.data(), buffer.data() + buffer.size(), value, std::chars_format::fixed, decimals);
    return QString::fromLatin1(buffer.data(), result.ptr - buffer.data());
}

} // namespace

report_unreadable::report_unreadable()
    : std::runtime_error("a resposta do serviço não traz os dados do tempo")
{ }

QString answer_code(const QJsonObject &informacao)
{
    const QJsonValue cod = informacao.value(QLatin1String("cod"));
    // A numeric 401 and the text "401" both give "401"; a missing code gives an empty string.
    return cod.isDouble() ? QString::number(cod.toDouble()) : cod.toString();
}

service_refusal read_refusal(const QJsonObject &informacao)
{
    const QString code = answer_code(informacao);
    if (code == u"401") {
        return service_refusal::key;
    }
    if (code == u"429") {
        return service_refusal::limit;
    }
    // An empty or non-numeric code fails the conversion and ends as none; "503" ends as failing.
    bool number = false;
    const int status = code.toInt(&number);
    if (number && status >= 500 && status <= 599) {
        return service_refusal::failing;
    }
    return service_refusal::none;
}

weather_report read_report(const QJsonObject &informacao)
{
    const QJsonValue main = informacao.value(QLatin1String("main"));
    if (!main.isObject()) {
        throw report_unreadable();
    }
    const QJsonObject temperatures = main.toObject();
    const double atual = celsius(temperatures, QLatin1String("temp"));
    const double maximo = celsius(temperatures, QLatin1String("temp_max"));
    const double minimo = celsius(temperatures, QLatin1String("temp_min"));
    const QString clima = condition(informacao);
    // 272.85 K is shown as "-0.30" for the current temperature, but as "-0" for a maximum or
    // minimum.
    return {fixed(atual, 2), fixed(maximo, 0), fixed(minimo, 0), clima};
}

picture_id choose_image(const QString &clima, int horas)
{
    if (clima == u"Clear") {
        // Both bounds are excluded: hours 7 to 17 give sol, while 6 and 18 already give lua.
        return horas > 6 && horas < 18 ? picture_id::sol : picture_id::lua;
    }
    if (clima == u"Clouds") {
        return picture_id::nuvem;
    }
    if (clima == u"Rain" || clima == u"Misc" || clima == u"Drizzle" || clima == u"Thunderstorm") {
        return picture_id::chuva;
    }
    if (clima == u"Snow") {
        return picture_id::neve;
    }
    // The comparisons are case-sensitive, so "clear" ends here too.
    return picture_id::erro;
}
