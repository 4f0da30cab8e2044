/*
 * Answers weather requests from a fixed table of cities. A request's city is decoded and folded to
 * a plain form, then compared with each row's typed name folded the same way; the row that matches
 * is turned into a JSON report, and anything else gets a 404 body. The list of names comes from
 * the same table, so a row added there is both listed and answered. Nothing is changed between
 * calls, so they can come in any order.
 */
#include "sample_cities.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QUrl>

namespace {

struct sample_city
{
    // Only this name is searched: "Londres" is found and reported as London, while "London" is not
    // found.
    const char *name; // as a person types it
    const char *reported_name; // as the service names it
    const char *country;
    double temp, temp_min, temp_max; // kelvin
    int condition_id;
    const char *condition;
    const char *description;
};

// Condition ids and groups as the service reports them; "Mist" is a group the window has no
// picture for.
constexpr sample_city cities[] = {
    {"Lisboa", "Lisbon", "PT", 296.6, 291.15, 300.15, 800, "Clear", "clear sky"},
    {"São Paulo", "São Paulo", "BR", 294.74, 291.48, 297.04, 803, "Clouds", "broken clouds"},
    {"Belém", "Belém", "BR", 300.27, 297.59, 303.71, 501, "Rain", "moderate rain"},
    {"Manaus", "Manaus", "BR", 302.2, 299.04, 305.1, 211, "Thunderstorm", "thunderstorm"},
    {"Oslo", "Oslo", "NO", 268.4, 265.9, 270.23, 601, "Snow", "snow"},
    {"Londres", "London", "GB", 280.52, 278.71, 282.04, 701, "Mist", "mist"},
    {"Vila Bela da Santíssima Trindade", "Vila Bela da Santíssima Trindade", "BR", 305.12, 296.48,
        309.21, 802, "Clouds", "scattered clouds"},
};

// Lower case without accents, so that "sao paulo" finds São Paulo.
QString folded(const QString &text)
{
    QString plain;
    // Form D splits "ã" into "a" and a combining tilde, and the tilde is then dropped as a
    // non-spacing mark. Left composed, the letter would keep its accent.
    for (const QChar c : text.normalized(QString::NormalizationForm_D)) {
        if (c.category() != QChar::Mark_NonSpacing) {
            plain += c.toCaseFolded();
        }
    }
    return plain;
}

// Only the condition, temperatures, country and name vary by city; feels_like repeats temp, and
// the rest is the same for all.
QJsonObject report(const sample_city &city)
{
    return {
        {"coord", QJsonObject {{"lon", 0}, {"lat", 0}}},
        {"weather",
            QJsonArray {QJsonObject {{"id", city.condition_id}, {"main", city.condition},
                {"description", city.description}, {"icon", "01d"}}}},
        {"base", "stations"},
        {"main",
            QJsonObject {{"temp", city.temp}, {"feels_like", city.temp},
                {"temp_min", city.temp_min}, {"temp_max", city.temp_max}, {"pressure", 1015},
                {"humidity", 60}}},
        {"visibility", 10000},
        {"wind", QJsonObject {{"speed", 3.6}, {"deg", 220}}},
        {"sys", QJsonObject {{"country", city.country}}},
        {"name", QString::fromUtf8(city.reported_name)},
        {"cod", 200},
    };
}

sample_answer json(int status, const QJsonObject &object)
{
    return {status, QJsonDocument(object).toJson(QJsonDocument::Compact)};
}

} // namespace

QStringList sample_city_names()
{
    QStringList names;
    for (const sample_city &city : cities) {
        names.append(QString::fromUtf8(city.name));
    }
    return names;
}

sample_answer sample_city_answer(const QByteArray &path, const QByteArray &q)
{
    if (path != "/data/2.5/weather") {
        // cod is text in the errors but a number in report, so a reader of the answers has to take
        // both.
        return json(404, {{"cod", "404"}, {"message", "Internal error"}});
    }
    // Percent-encoding is undone to bytes before they are read as UTF-8, since one letter can span
    // two codes: "S%C3%A3o%20Paulo" becomes "são paulo" and then "sao paulo". A plus sign stays a
    // plus.
    const QString wanted = folded(QString::fromUtf8(QByteArray::fromPercentEncoding(q)));
    for (const sample_city &city : cities) {
        // The whole name has to match, so a part of one, or an empty q, ends in "city not found".
        if (folded(QString::fromUtf8(city.name)) == wanted) {
            return json(200, report(city));
        }
    }
    return json(404, {{"cod", "404"}, {"message", "city not found"}});
}
