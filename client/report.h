#pragma once

#include <QJsonObject>
#include <QString>

#include <stdexcept>

enum class picture_id { nuvem, sol, lua, chuva, neve, erro };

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

// horas is an hour of the local clock, 0 to 23.
picture_id choose_image(const QString &clima, int horas);
