#pragma once

#include <QJsonObject>
#include <QString>

#include <array>
#include <cstddef>
#include <optional>
#include <stdexcept>

enum class picture_id { nuvem, sol, lua, chuva, neve, erro };

// The picture loaded after id, none after the last: the one list of the pictures, in their
// order of loading. A new picture_id fails to build here (-Werror=switch) until it has its
// place, and so in every switch on picture_id: its file, its words, its drawing.
constexpr std::optional<picture_id> picture_after(picture_id id)
{
    switch (id) {
    case picture_id::nuvem:
        return picture_id::sol;
    case picture_id::sol:
        return picture_id::lua;
    case picture_id::lua:
        return picture_id::chuva;
    case picture_id::chuva:
        return picture_id::neve;
    case picture_id::neve:
        return picture_id::erro;
    case picture_id::erro:
        return std::nullopt;
    }
    return std::nullopt;
}

constexpr std::size_t picture_count = [] {
    std::size_t count = 1;
    for (auto id = picture_after(picture_id::nuvem); id; id = picture_after(*id)) {
        ++count;
    }
    return count;
}();

// Every picture, in their order of loading, which is the enum's: a picture_id indexes it.
constexpr std::array<picture_id, picture_count> all_pictures = [] {
    std::array<picture_id, picture_count> ids {};
    std::optional<picture_id> id = picture_id::nuvem;
    for (std::size_t i = 0; i < picture_count; ++i, id = picture_after(*id)) {
        ids[i] = *id;
    }
    return ids;
}();
static_assert(
    [] {
        for (std::size_t i = 0; i < picture_count; ++i) {
            if (all_pictures[i] != picture_id(i)) {
                return false;
            }
        }
        return true;
    }(),
    "all_pictures follows the enum's order");

// Temperatures in degrees Celsius, as the window shows them but without the sign "º".
struct weather_report
{
    QString atual;
    QString maximo;
    QString minimo;
    QString clima;
};

class report_unreadable : public std::runtime_error
{
public:
    report_unreadable();
};

// Throws report_unreadable when a field it reads is missing or has the wrong JSON type.
weather_report read_report(const QJsonObject &informacao);

// An answer without the weather in which the service refuses the lookup itself, by its "cod"
// (a number or a text, as the service writes it): the key (401: unknown, or too new to work
// yet), the key's limit of lookups (429), or the service's own failure (500 to 599).
enum class service_refusal { none, key, limit, failing };
// The answer's "cod" as a text, "401" whether the service wrote it as a number or as a text.
QString answer_code(const QJsonObject &informacao);
service_refusal read_refusal(const QJsonObject &informacao);

// horas is an hour of the local clock, 0 to 23.
picture_id choose_image(const QString &clima, int horas);
