// The program's one window, janela: its widgets and pictures, built in their start-up state.
#pragma once

#include "pictures.h"

#include <QFont>
#include <QLabel>
#include <QWidget>

#include <functional>

class QLineEdit;
class QPushButton;

// foto: shows its picture at the density it is painted at, chosen at each paint, so that it
// stays sharp when the window moves to another screen or the screen's scale changes; and tells
// assistive technology which sky it is.
class picture_label : public QLabel
{
public:
    picture_label(QWidget *parent, picture_set &&loaded);

    void show_picture(picture_id id);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    const QPixmap &at_painted_density(picture_id id);
    void show_pixmap(const QPixmap &picture);

    std::array<QPixmap, picture_count> pictures; // indexed by picture_id
    std::array<QByteArray, picture_count> files_2x; // NAME@2x.png, or empty without one
    // Each decoded from its file when first painted at more than one device pixel per point;
    // null until then.
    std::array<QPixmap, picture_count> pictures_2x;
    picture_id shown = picture_id::erro;
    qint64 shown_key = 0; // the cache key of the pixmap last set
};

// The one window, its widgets and its pictures, for the whole run.
struct weather_ui
{
    // Reads the pictures from folder and builds the window, botao bound to atualizar.
    // Throws startup_failure.
    explicit weather_ui(const QString &folder);

    QWidget janela;
    picture_label *foto;
    QLabel *resultado;
    QLabel *maxmin;
    QLabel *resultado1;
    QLineEdit *city_get;
    QPushButton *botao;
    std::function<int()> current_hour; // 0 to 23: the local clock's, unless a test sets one
};

QFont montserrat(int points);
