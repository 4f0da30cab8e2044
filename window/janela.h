#pragma once

#include "report.h"

#include <QPixmap>
#include <QWidget>

#include <array>
#include <functional>
#include <stdexcept>

class QLabel;
class QLineEdit;
class QPushButton;

// A picture or the icon that can't be read; the message names the file.
class startup_failure : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

// The one window and everything it holds for the whole run.
struct weather_window
{
    // Loads the pictures and icon.ico from pasta. Throws startup_failure.
    explicit weather_window(const QString &pasta);

    const QPixmap &picture(picture_id id) const;

    QWidget janela;
    std::array<QPixmap, 6> pictures; // in the order of picture_id
    QLabel *foto;
    QLabel *resultado;
    QLabel *maxmin;
    QLabel *resultado1;
    QLineEdit *city_get;
    QPushButton *botao;
    std::function<int()> relogio; // the hour of the local clock, 0 to 23
};

// The click on botao: looks up the city in city_get and shows its weather.
// Lets no exception out: a failed exchange goes to standard error.
void atualizar(weather_window &w);
