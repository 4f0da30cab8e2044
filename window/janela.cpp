#include "janela.h"

#include "request.h"
#include "settings.h"

#include <QApplication>
#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGridLayout>
#include <QIcon>
#include <QImageReader>
#include <QJsonDocument>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTime>
#include <QtEndian>

#include <cstdio>

namespace {

const char *file_stem(picture_id id)
{
    switch (id) {
    case picture_id::nuvem:
        return "nuvem";
    case picture_id::sol:
        return "sol";
    case picture_id::lua:
        return "lua";
    case picture_id::chuva:
        return "chuva";
    case picture_id::neve:
        return "neve";
    case picture_id::erro:
        return "erro";
    }
    Q_UNREACHABLE();
}

// The files of one folder, named in messages by the folder's absolute path: the program may
// have been started from anywhere.
class picture_folder
{
public:
    explicit picture_folder(const QString &folder)
        : dir(QFileInfo(folder).absoluteFilePath())
    {
        if (!QFileInfo(dir).isDir()) {
            throw startup_failure(
                QStringLiteral("Não foi possível abrir a pasta de imagens %1: ela não existe.")
                    .arg(QDir::toNativeSeparators(dir))
                    .toStdString());
        }
    }

    bool has(const QString &file) const { return QFileInfo::exists(dir + u'/' + file); }

    // The whole file, read here, so that a missing or closed file is told in our words and
    // never reaches Qt's image readers. what is "a imagem" or "o ícone".
    QByteArray read(const QString &file, const QString &what) const
    {
        const QFileInfo info(dir + u'/' + file);
        if (!info.exists()) {
            fail(what, file, QStringLiteral("o arquivo não existe"));
        }
        QFile source(info.filePath());
        if (!info.isFile() || !source.open(QIODevice::ReadOnly)) {
            fail(what, file,
                info.isFile() ? QStringLiteral("não há permissão de leitura")
                              : QStringLiteral("não é um arquivo"));
        }
        return source.readAll();
    }

    [[noreturn]] void fail(const QString &what, const QString &file, const QString &reason) const
    {
        throw startup_failure(QStringLiteral("Não foi possível ler %1 %2 na pasta %3: %4.")
                                  .arg(what, file, QDir::toNativeSeparators(dir), reason)
                                  .toStdString());
    }

private:
    QString dir;
};

// A PNG file cut short makes libpng print on standard error before it fails, so the chunks
// are walked to IEND first.
bool png_is_whole(const QByteArray &bytes)
{
    static const QByteArray signature("\x89PNG\r\n\x1a\n", 8);
    if (!bytes.startsWith(signature)) {
        return false;
    }
    for (qsizetype at = signature.size(); at + 12 <= bytes.size();) {
        const quint32 length = qFromBigEndian<quint32>(bytes.constData() + at);
        const QByteArray type = bytes.mid(at + 4, 4);
        if (length > quint32(bytes.size() - at - 12)) {
            return false;
        }
        if (type == "IEND") {
            return true;
        }
        at += 12 + qsizetype(length);
    }
    return false;
}

// The format is given, never guessed: guessing loads every image plugin Qt has, SVG and its
// library among them, for start-up time and memory spent on nothing.
void read_as(QImageReader &reader, QBuffer &buffer, const char *format)
{
    buffer.open(QIODevice::ReadOnly);
    reader.setDevice(&buffer);
    reader.setFormat(format);
    reader.setAutoDetectImageFormat(false);
}

QPixmap load_picture(const picture_folder &folder, const QString &file)
{
    const QString what = QStringLiteral("a imagem");
    QByteArray bytes = folder.read(file, what);
    QImage picture;
    if (png_is_whole(bytes)) {
        QBuffer buffer(&bytes);
        QImageReader reader;
        read_as(reader, buffer, "png");
        picture = reader.read();
    }
    if (picture.isNull()) {
        folder.fail(what, file, QStringLiteral("não é uma imagem PNG válida"));
    }
    // Moved, so that the pixmap converts the image in place instead of copying it.
    return QPixmap::fromImage(std::move(picture));
}

// Double size where the screen has the pixels for it and the file is there: shown at the
// same size in points, drawn without scaling.
QPixmap load_picture(const picture_folder &folder, picture_id id, bool dense)
{
    const QString stem = QLatin1String(file_stem(id));
    const QString twice = stem + QStringLiteral("@2x.png");
    if (!dense || !folder.has(twice)) {
        return load_picture(folder, stem + QStringLiteral(".png"));
    }
    QPixmap picture = load_picture(folder, twice);
    picture.setDevicePixelRatio(2);
    return picture;
}

// QIcon reads its file only when it is drawn, so a broken icon would pass unnoticed.
QIcon load_icon(const picture_folder &folder)
{
    const QString file = QStringLiteral("icon.ico");
    const QString what = QStringLiteral("o ícone");
    QByteArray bytes = folder.read(file, what);
    QBuffer buffer(&bytes);
    QImageReader reader;
    read_as(reader, buffer, "ico");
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
        folder.fail(what, file, QStringLiteral("não é um arquivo de ícone válido"));
    }
    return icon;
}

QFont montserrat(int points)
{
    return QFont(QStringLiteral("Montserrat"), points);
}

template <typename Widget> Widget *place(QGridLayout &grid, const char *name, int row, int column)
{
    auto *widget = new Widget(grid.parentWidget());
    widget->setObjectName(QLatin1String(name));
    grid.addWidget(widget, row, column, Qt::AlignCenter);
    return widget;
}

QLabel *text_label(
    QGridLayout &grid, const char *name, int row, int column, const QString &text, int points)
{
    auto *label = place<QLabel>(grid, name, row, column);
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
    w.show_picture(picture_id::erro);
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
    w.show_picture(choose_image(report.clima, horas));
}

} // namespace

QString sky_words(picture_id id)
{
    switch (id) {
    case picture_id::nuvem:
        return QStringLiteral("Céu nublado");
    case picture_id::sol:
        return QStringLiteral("Céu limpo, de dia");
    case picture_id::lua:
        return QStringLiteral("Céu limpo, de noite");
    case picture_id::chuva:
        return QStringLiteral("Chuva");
    case picture_id::neve:
        return QStringLiteral("Neve");
    case picture_id::erro:
        return QStringLiteral("Sem informação do tempo");
    }
    Q_UNREACHABLE();
}

weather_window::weather_window(const QString &folder)
    : clock([] { return QTime::currentTime().hour(); })
{
    const picture_folder source(folder);
    const bool dense = qApp->devicePixelRatio() > 1;
    for (std::size_t i = 0; i < pictures.size(); ++i) {
        pictures[i] = load_picture(source, picture_id(i), dense);
    }
    const QIcon icon = load_icon(source);

    // The grid lives in a widget of its own that always takes the grid's natural size in the
    // window's top-left corner: the window keeps its size, no widget is squeezed, and what
    // doesn't fit is cut off at the right and bottom.
    auto *area = new QWidget(&janela);
    area->setObjectName(QStringLiteral("grid"));
    auto *grid = new QGridLayout(area);
    grid->setSizeConstraint(QLayout::SetFixedSize);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setSpacing(0);

    foto = place<QLabel>(*grid, "foto", 0, 0);
    foto->setAutoFillBackground(true);
    show_picture(picture_id::erro);
    resultado = text_label(*grid, "resultado", 0, 1, QStringLiteral("Atualize"), 10);
    maxmin = text_label(*grid, "maxmin", 1, 1, QString(), 8);
    resultado1 = text_label(*grid, "resultado1", 3, 0, QStringLiteral("Digite sua cidade:"), 10);
    city_get = place<QLineEdit>(*grid, "city_get", 4, 0);
    city_get->setAccessibleName(QStringLiteral("Cidade"));
    city_get->setAccessibleDescription(
        QStringLiteral("Digite o nome de uma cidade e pressione Atualizar"));
    botao = place<QPushButton>(*grid, "botao", 5, 0);
    botao->setText(QStringLiteral("Atualizar"));
    botao->setFont(montserrat(10));
    botao->setFixedWidth(botao->fontMetrics().averageCharWidth() * 12);
    QWidget::setTabOrder(city_get, botao);
    QObject::connect(botao, &QPushButton::clicked, &janela, [this] { atualizar(*this); });

    janela.setObjectName(QStringLiteral("janela"));
    janela.setWindowTitle(QStringLiteral("Clima"));
    janela.setWindowIcon(icon);
    // The labels' text gets a colour of its own beside the white: a dark desktop theme's
    // light text would not show on it. The entry and the button keep the theme's colours.
    QPalette white = janela.palette();
    white.setColor(QPalette::Window, Qt::white);
    white.setColor(QPalette::WindowText, Qt::black);
    janela.setPalette(white);
    janela.setAutoFillBackground(true);
    janela.resize(220, 200);
}

const QPixmap &weather_window::picture(picture_id id) const
{
    return pictures[static_cast<std::size_t>(id)];
}

void weather_window::show_picture(picture_id id)
{
    foto->setPixmap(picture(id));
    foto->setAccessibleName(sky_words(id));
}

void atualizar(weather_window &w)
{
    const QString cidade = w.city_get->text();
    const int horas = w.clock();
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

void report_startup_failure(const QString &message)
{
    report_failure(message.toUtf8().constData());
    const QString page = QLatin1String(api_keys_page);
    QMessageBox box(QMessageBox::Critical, QStringLiteral("Clima"),
        message.toHtmlEscaped().replace(page, QStringLiteral("<a href=\"%1\">%1</a>").arg(page)));
    box.setTextFormat(Qt::RichText);
    box.exec();
}
