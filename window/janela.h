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

// A picture or the icon that can't be read; the message names the folder, the file and what
// is wrong with it, in words for the person who started the program.
class startup_failure : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

// The one window and everything it holds for the whole run.
struct weather_window
{
    // Loads the pictures and icon.ico from folder: on a screen of more than one device pixel
    // per point, a picture's double-size NAME@2x.png where there is one. Throws
    // startup_failure.
    explicit weather_window(const QString &folder);

    const QPixmap &picture(picture_id id) const;
    // Shows the picture in foto, and tells assistive technology which sky it is.
    void show_picture(picture_id id);

    QWidget janela;
    std::array<QPixmap, 6> pictures; // indexed by picture_id
    QLabel *foto;
    QLabel *resultado;
    QLabel *maxmin;
    QLabel *resultado1;
    QLineEdit *city_get;
    QPushButton *botao;
    std::function<int()> clock; // the hour of the local clock, 0 to 23
};

// The click on botao: looks up the city in city_get and shows its weather.
// Lets no exception out: a failed exchange goes to standard error.
void atualizar(weather_window &w);

// What foto's picture shows, in the words a screen reader says.
QString sky_words(picture_id id);

// One line on standard error and a message box: started from a menu, a person sees no
// standard error. The service's key page in the message is a link in the box.
void report_startup_failure(const QString &message);
