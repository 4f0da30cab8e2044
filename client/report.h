#pragma once

#include <QJsonObject>
#include <QString>

#include <array>
#include <cstddef>
#include <stdexcept>

enum class picture_id { nuvem, sol, lua, chuva, neve, erro }; // erro stays the last

// What the program knows of each picture: its file in the picture folder, without ".png" (and
// "@2x.png" at double size), and what it shows, in the words a screen reader says (UTF-8).
struct picture_facts
{
    picture_id id;
    const char *file_stem;
    const char *sky_words;
};

// Every picture, in the enum's order, which is their order of loading: a picture_id indexes it.
// The window reads its pictures and tells their skies from here, and the drawing program
// writes their files by these names.
constexpr std::array all_pictures {
    picture_facts {picture_id::nuvem, "nuvem", "Céu nublado"},
    picture_facts {picture_id::sol, "sol", "Céu limpo, de dia"},
    picture_facts {picture_id::lua, "lua", "Céu limpo, de noite"},
    picture_facts {picture_id::chuva, "chuva", "Chuva"},
    picture_facts {picture_id::neve, "neve", "Neve"},
    picture_facts {picture_id::erro, "erro", "Sem informação do tempo"},
};
constexpr std::size_t picture_count = all_pictures.size();
static_assert(std::size_t(picture_id::erro) + 1 == picture_count,
    "all_pictures lists every picture_id");
static_assert(
    [] {
        for (std::size_t i = 0; i < picture_count; ++i) {
            if (std::size_t(all_pictures[i].id) != i) {
                return false;
            }
        }
        return true;
    }(),
    "all_pictures is in the enum's order");

constexpr const char *file_stem(picture_id id)
{
    return all_pictures[std::size_t(id)].file_stem;
}

inline QString sky_words(picture_id id)
{
    return QString::fromUtf8(all_pictures[std::size_t(id)].sky_words);
}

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
