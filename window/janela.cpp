#include "janela.h"

#include "request.h"

#include <QApplication>
#include <QGridLayout>
#include <QIcon>
#include <QImageReader>
#include <QJsonDocument>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTime>

#include <cstdio>

namespace {

// In the order of picture_id.
constexpr std::array picture_files {
    "nuvem.png", "sol.png", "lua.png", "chuva.png", "neve.png", "erro.png"};

QString path_in(const QString &pasta, const char *file)
{
    return pasta + u'/' + QLatin1String(file);
}

// The format is given, never guessed: guessing loads every image plugin Qt has, SVG and its
// library among them, for start-up time and memory spent on nothing.
QPixmap load_picture(const QString &path)
{
    QImageReader reader(path, "png");
    reader.setAutoDetectImageFormat(false);
    QImage picture = reader.read();
    if (picture.isNull()) {
        throw startup_failure(
            QStringLiteral("não foi possível ler a imagem %1").arg(path).toStdString());
    }
    // Moved, so that the pixmap converts the image in place instead of copying it.
    return QPixmap::fromImage(std::move(picture));
}

// QIcon reads its file only when it is drawn, so a broken icon would pass unnoticed.
QIcon load_icon(const QString &path)
{
    QImageReader reader(path, "ico");
    reader.setAutoDetectImageFormat(false);
    QIcon icon;
    for (int i = 0; i < reader.imageCount(); ++i) {
        QImage image = reader.read();
        if (image.isNull()) {
            break;
        }
        icon.addPixmap(QPixmap::fromImage(std::move(image)));
        reader.jumpToNextImage();
    }
    if (icon.isNull()) {
        throw startup_failure(
            QStringLiteral("não foi possível ler o ícone %1").arg(path).toStdString());
    }
    return icon;
}

QFont montserrat(int points)
{
    return QFont(QStringLiteral("Montserrat"), points);
}

template <typename Widget> Widget *place(QGridLayout &grade, const char *name, int row, int column)
{
    auto *widget = new Widget(grade.parentWidget());
    widget->setObjectName(QLatin1String(name));
    grade.addWidget(widget, row, column, Qt::AlignCenter);
    return widget;
}

QLabel *text_label(
    QGridLayout &grade, const char *name, int row, int column, const QString &text, int points)
{
    auto *label = place<QLabel>(grade, name, row, column);
    // A city is shown as typed: never read as rich text, which could also load local files.
    label->setTextFormat(Qt::PlainText);
    label->setText(text);
    label->setFont(montserrat(points));
    label->setAlignment(Qt::AlignCenter);
    label->setAutoFillBackground(true);
    return label;
}

void write_line(const QByteArray &line)
{
    std::fwrite(line.constData(), 1, line.size(), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
}

void report_failure(const char *what)
{
    std::fprintf(stderr, "clima: %s\n", what);
    std::fflush(stderr);
}

struct busy_cursor
{
    busy_cursor() { QApplication::setOverrideCursor(Qt::WaitCursor); }
    ~busy_cursor() { QApplication::restoreOverrideCursor(); }
    busy_cursor(const busy_cursor &) = delete;
    busy_cursor &operator=(const busy_cursor &) = delete;
};

void show_failure(weather_window &w)
{
    w.resultado1->setText(QStringLiteral("Cidade não localizada.\nTente sem acentos."));
    w.resultado1->setFont(montserrat(8));
    w.foto->setPixmap(w.picture(picture_id::erro));
}

void show_report(weather_window &w, const QString &cidade, int horas, const QJsonObject &informacao)
{
    weather_report report;
    try {
        report = read_report(informacao);
    } catch (...) {
        show_failure(w);
        return;
    }
    write_line(QStringLiteral("%1 %2 %3 %4 %5")
                   .arg(report.atual, report.maximo, report.minimo, report.clima)
                   .arg(horas)
                   .toUtf8());
    w.resultado->setText(u'º' + report.atual);
    w.resultado->setFont(montserrat(20));
    w.maxmin->setText(u'º' + report.minimo + QStringLiteral("/º") + report.maximo);
    w.resultado1->setText(cidade);
    w.resultado1->setFont(montserrat(10));
    w.foto->setPixmap(w.picture(choose_image(report.clima, horas)));
}

} // namespace

weather_window::weather_window(const QString &pasta)
    : relogio([] { return QTime::currentTime().hour(); })
{
    for (std::size_t i = 0; i < picture_files.size(); ++i) {
        pictures[i] = load_picture(path_in(pasta, picture_files[i]));
    }
    const QIcon icon = load_icon(path_in(pasta, "icon.ico"));

    // The grid lives in a widget of its own that always takes the grid's natural size in the
    // window's top-left corner: the window keeps its size, no widget is squeezed, and what
    // doesn't fit is cut off at the right and bottom.
    auto *area = new QWidget(&janela);
    area->setObjectName(QStringLiteral("grade"));
    auto *grade = new QGridLayout(area);
    grade->setSizeConstraint(QLayout::SetFixedSize);
    grade->setContentsMargins(0, 0, 0, 0);
    grade->setSpacing(0);

    foto = place<QLabel>(*grade, "foto", 0, 0);
    foto->setPixmap(picture(picture_id::erro));
    foto->setAutoFillBackground(true);
    resultado = text_label(*grade, "resultado", 0, 1, QStringLiteral("Atualize"), 10);
    maxmin = text_label(*grade, "maxmin", 1, 1, QString(), 8);
    resultado1 = text_label(*grade, "resultado1", 3, 0, QStringLiteral("Digite sua cidade:"), 10);
    city_get = place<QLineEdit>(*grade, "city_get", 4, 0);
    botao = place<QPushButton>(*grade, "botao", 5, 0);
    botao->setText(QStringLiteral("Atualizar"));
    botao->setFont(montserrat(10));
    botao->setFixedWidth(botao->fontMetrics().averageCharWidth() * 12);
    QObject::connect(botao, &QPushButton::clicked, &janela, [this] { atualizar(*this); });

    janela.setObjectName(QStringLiteral("janela"));
    janela.setWindowTitle(QStringLiteral("Clima"));
    janela.setWindowIcon(icon);
    QPalette white = janela.palette();
    white.setColor(QPalette::Window, Qt::white);
    janela.setPalette(white);
    janela.setAutoFillBackground(true);
    janela.resize(220, 200);
}

const QPixmap &weather_window::picture(picture_id id) const
{
    return pictures[static_cast<std::size_t>(id)];
}

void atualizar(weather_window &w)
{
    const QString cidade = w.city_get->text();
    const int horas = w.relogio();
    const busy_cursor cursor;
    try {
        const QJsonObject informacao = fetch_weather(cidade);
        write_line(QJsonDocument(informacao).toJson(QJsonDocument::Compact));
        show_report(w, cidade, horas, informacao);
    } catch (const std::exception &error) {
        report_failure(error.what());
    } catch (...) {
        report_failure("falha inesperada durante a consulta");
    }
}
