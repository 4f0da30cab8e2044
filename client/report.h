#pragma once

#include <QJsonObject>
#include <QString>

#include <array>
#include <cstddef>
#include <stdexcept>

enum class picture_id { nuvem, sol, lua, chuva, neve, erro }; // erro stays the last

// Every picture, in the enum's order, which is their order of loading: a picture_id indexes it.
// A new picture_id fails to build in every switch on picture_id (-Werror=switch) until it has
// its file, its words and its drawing, and here until it has its place.
constexpr std::array all_pictures {picture_id::nuvem, picture_id::sol, picture_id::lua,
    picture_id::chuva, picture_id::neve, picture_id::erro};
constexpr std::size_t picture_count = all_pictures.size();
static_assert(std::size_t(picture_id::erro) + 1 == picture_count,
    "all_pictures lists every picture_id");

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
