// The program's one window, janela: its widgets and pictures, built in their start-up state.
#pragma once

#include "pictures.h"

#include <QFont>
#include <QWidget>

#include <functional>

class QLabel;
class QLineEdit;
class QPushButton;

// The one window, its widgets and its pictures, for the whole run.
struct weather_ui
{
    // Reads the pictures from folder and builds the window, botao bound to atualizar.
    // Throws startup_failure.
    explicit weather_ui(const QString &folder);

    // The picture as foto shows it now: at double size where foto is painted at more than one
    // device pixel per point and the double-size file is there.
    const QPixmap &picture(picture_id id) const;
    // Shows the picture in foto, and tells assistive technology which sky it is.
    void show_picture(picture_id id);

    QWidget janela;
    std::array<QPixmap, picture_count> pictures; // indexed by picture_id
    std::array<QByteArray, picture_count> files_2x; // NAME@2x.png, or empty without one
    // Each decoded from its file when foto first shows it at more than one device pixel per
    // point; null until then.
    mutable std::array<QPixmap, picture_count> pictures_2x;
    QLabel *foto;
    QLabel *resultado;
    QLabel *maxmin;
    QLabel *resultado1;
    QLineEdit *city_get;
    QPushButton *botao;
    std::function<int()> current_hour; // 0 to 23: the local clock's, unless a test sets one
};

QFont montserrat(int points);
