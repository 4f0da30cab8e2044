#include "atualizar.h"
#include "capture.h"
#include "fixtures.h"
#include "opened.h"
#include "qt_texts.h"
#include "sandbox.h"
#include "settings.h"
#include "standin.h"
#include "startup_box.h"

#include <QAccessible>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFontInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QWindow>
#include <private/qhighdpiscaling_p.h>
#include <qpa/qwindowsysteminterface.h>

#include <climits>
#include <memory>

Q_DECLARE_METATYPE(picture_id)
Q_DECLARE_METATYPE(std::function<void(QPushButton *)>)

namespace {

const QByteArray clear
    = R"({"main":{"temp":296.6,"temp_max":300.15,"temp_min":291.15},"weather":[{"main":"Clear"}]})";
const QString failure_text = QStringLiteral("Cidade não localizada.\nTente sem acentos.");

QImage image(const QPixmap &pixmap)
{
    return pixmap.toImage().convertToFormat(QImage::Format_ARGB32);
}

// A picture file as a pixmap shows it. A pixmap holds its pixels premultiplied, and on some
// CPUs the way back moves partly transparent pixels by a step: both sides of a comparison take
// the same way.
QImage picture_file(const char *name)
{
    return image(
        QPixmap::fromImage(QImage(QStringLiteral(CLIMA_PICT_DIR "/") + QLatin1String(name))));
}

// What the window shows, to tell that a run left it alone.
struct shown
{
    QString resultado, maxmin, resultado1, city;
    QFont resultado_font, resultado1_font;
    QImage foto;
    bool operator==(const shown &) const = default;
};

// For QCOMPARE, so that a failure says which widget changed.
char *toString(const shown &s)
{
    const auto font = [](const QFont &f) {
        return f.family() + u' ' + QString::number(f.pointSize());
    };
    return qstrdup(
        qPrintable(QStringLiteral(
            "resultado \"%1\" (%2), maxmin \"%3\", resultado1 \"%4\" (%5), city_get \"%6\", "
            "foto %7x%8 checksum %9")
                       .arg(s.resultado, font(s.resultado_font), s.maxmin, s.resultado1,
                           font(s.resultado1_font), s.city)
                       .arg(s.foto.width())
                       .arg(s.foto.height())
                       .arg(qChecksum(QByteArrayView(s.foto.constBits(), s.foto.sizeInBytes())))));
}

} // namespace

class tst_window : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void start_up();
    void pictures_data();
    void pictures();
    void follows_the_screens_scale_data();
    void follows_the_screens_scale();
    void broken_pictures_data();
    void broken_pictures();
    void opening_size_data();
    void opening_size();
    void long_city_data();
    void long_city();
    void success();
    void success_after_failure();
    void answers_without_weather_data();
    void answers_without_weather();
    void empty_entry();
    void city_as_typed();
    void request_failure_data();
    void request_failure();
    void diagnostic_line_data();
    void diagnostic_line();
    void return_sends_no_request();
    void hour_rule_data();
    void hour_rule();
    void hour_taken_at_the_click();
    void input_waits_for_the_lookup();
    void presses_during_a_lookup_data();
    void presses_during_a_lookup();
    void close_during_a_lookup();
    void grown_during_a_lookup();
    void readable_under_a_dark_theme();
    void screen_reader_data();
    void screen_reader();
    void startup_failure_box();
    void qt_texts();

private:
    // The window opened anew over the pictures in folder, at hour 14, shown.
    void reopen(const QString &folder = QStringLiteral(CLIMA_PICT_DIR));
    // The same under DejaVu Sans at points as the desktop's font, which cleanup() sets back.
    void reopen_in_dejavu(int points);
    // Types cidade into city_get and clicks botao; returns standard output and error.
    std::pair<QByteArray, QByteArray> look_up(const QString &cidade);
    shown on_screen() const;

    stand_in_answer next = answer_and_close(clouds);
    std::function<void()> during_request;
    stand_in_service service {[this](const recorded_request &) {
        if (during_request) {
            during_request();
        }
        return next;
    }};
    std::unique_ptr<weather_ui> ui;
    sandbox home;
    QFont desktop_font;
};

void tst_window::initTestCase()
{
    desktop_font = QApplication::font();
    drop_size_hint_notes();
    QVERIFY(service.listen());
    qputenv("CLIMA_API_KEY", api_key);
    // As the program's start does.
    use_portuguese_qt_texts(*qApp);
}

// Qt's own warnings mean a fault here; QtTest forgets this at the end of each test function.
void tst_window::init()
{
    QTest::failOnWarning(QRegularExpression(QStringLiteral(".*")));
    qputenv("CLIMA_SERVICE_URL", service.address().toLatin1());
    next = answer_and_close(clouds);
    during_request = [] {
        QVERIFY(QApplication::overrideCursor());
        QCOMPARE(QApplication::overrideCursor()->shape(), Qt::WaitCursor);
    };
    reopen();
}

void tst_window::cleanup()
{
    ui.reset();
    QApplication::setFont(desktop_font);
    QVERIFY(!QApplication::overrideCursor());
}

void tst_window::reopen(const QString &folder)
{
    ui.reset();
    QString failure;
    ui = opened(folder, failure);
    QVERIFY2(ui, qPrintable(failure));
    ui->current_hour = [] {
        return 14;
    };
    ui->janela.show();
    QVERIFY(QTest::qWaitForWindowExposed(&ui->janela));
}

void tst_window::reopen_in_dejavu(int points)
{
    QApplication::setFont(QFont(QStringLiteral("DejaVu Sans"), points));
    reopen();
}

std::pair<QByteArray, QByteArray> tst_window::look_up(const QString &cidade)
{
    ui->city_get->setText(cidade);
    capture out(stdout);
    capture err(stderr);
    QTest::mouseClick(ui->botao, Qt::LeftButton);
    // The click queues the lookup; it runs here, to its end.
    QCoreApplication::sendPostedEvents(&ui->janela, QEvent::MetaCall);
    return {out.text(), err.text()};
}

shown tst_window::on_screen() const
{
    return {ui->resultado->text(), ui->maxmin->text(), ui->resultado1->text(), ui->city_get->text(),
        ui->resultado->font(), ui->resultado1->font(), image(ui->foto->pixmap())};
}

void tst_window::start_up()
{
    QCOMPARE(ui->janela.windowTitle(), QStringLiteral("Clima"));
    if (has_montserrat()) {
        QCOMPARE(ui->janela.size(), QSize(220, 200));
    }
    QCOMPARE(ui->janela.palette().color(QPalette::Window), QColor(Qt::white));
    QVERIFY(!ui->janela.windowIcon().isNull());

    QCOMPARE(image(ui->foto->pixmap()), picture_file("erro.png"));
    QCOMPARE(ui->resultado->text(), QStringLiteral("Atualize"));
    QCOMPARE(ui->resultado->font(), QFont(QStringLiteral("Montserrat"), 10));
    QCOMPARE(ui->maxmin->text(), QString());
    QCOMPARE(ui->maxmin->font(), QFont(QStringLiteral("Montserrat"), 8));
    QCOMPARE(ui->resultado1->text(), QStringLiteral("Digite sua cidade:"));
    QCOMPARE(ui->resultado1->font(), QFont(QStringLiteral("Montserrat"), 10));
    QCOMPARE(ui->city_get->text(), QString());
    QCOMPARE(ui->botao->text(), QStringLiteral("Atualizar"));
    QCOMPARE(ui->botao->font(), QFont(QStringLiteral("Montserrat"), 10));
    QCOMPARE(ui->botao->width(), ui->botao->fontMetrics().averageCharWidth() * 12);

    const std::pair<const char *, QWidget *> widgets[]
        = {{"foto", ui->foto}, {"resultado", ui->resultado}, {"maxmin", ui->maxmin},
            {"resultado1", ui->resultado1}, {"city_get", ui->city_get}, {"botao", ui->botao}};
    for (const auto &[name, widget] : widgets) {
        QVERIFY(ui->janela.isAncestorOf(widget));
        QCOMPARE(ui->janela.findChild<QWidget *>(QLatin1String(name)), widget);
    }
    // The grid starts in the top-left corner, and row 3 follows row 1 directly.
    QCOMPARE(std::min(ui->foto->y(), ui->resultado->y()), 0);
    const int row1_bottom
        = std::max(ui->foto->geometry().bottom(), ui->maxmin->geometry().bottom());
    QCOMPARE(ui->resultado1->y(), row1_bottom + 1);
    QCOMPARE(ui->city_get->y(), ui->resultado1->geometry().bottom() + 1);
    QCOMPARE(ui->botao->y(), ui->city_get->geometry().bottom() + 1);
    QCOMPARE(ui->foto->size(), QSize(80, 80));
}

void tst_window::pictures_data()
{
    QTest::addColumn<picture_id>("id");
    for (const picture_facts &picture : all_pictures) {
        QTest::newRow(picture.file_stem) << picture.id;
    }
}

// Every picture is read from its own file, and told to a screen reader in words of its own.
void tst_window::pictures()
{
    QFETCH(picture_id, id);
    ui->foto->show_picture(id);
    QCOMPARE(image(ui->foto->pixmap()),
        picture_file(qPrintable(file_stem(id) + QStringLiteral(".png"))));
    for (const picture_facts &other : all_pictures) {
        QVERIFY2(
            other.id == id || sky_words(other.id) != ui->foto->accessibleName(), other.file_stem);
    }
}

// The screen's scale changed while the program runs (a window moved to a 200 % monitor, a
// compositor's new scale): foto is painted from the file for the new density.
void tst_window::follows_the_screens_scale_data()
{
    QTest::addColumn<qreal>("start");
    QTest::addColumn<QString>("first_file");
    QTest::addColumn<qreal>("now");
    QTest::addColumn<QString>("shown_file");
    QTest::newRow("1 to 2") << 1.0 << QStringLiteral("erro.png") << 2.0
                            << QStringLiteral("erro@2x.png");
    QTest::newRow("2 to 1") << 2.0 << QStringLiteral("erro@2x.png") << 1.0
                            << QStringLiteral("erro.png");
    QTest::newRow("1 to 1.5") << 1.0 << QStringLiteral("erro.png") << 1.5
                              << QStringLiteral("erro@2x.png");
}

void tst_window::follows_the_screens_scale()
{
    QFETCH(qreal, start);
    QFETCH(QString, first_file);
    QFETCH(qreal, now);
    QFETCH(QString, shown_file);
    QScreen *screen = ui->janela.screen();
    const auto scale = [screen](qreal factor) {
        QHighDpiScaling::setScreenFactor(screen, factor);
    };
    // Qt 6.6 on keeps each window's ratio until the window system says it changed, and Qt
    // 6.11 tells the widgets in an event of their own; Qt then paints the window again, as the
    // window system asks after such a change, but the offscreen platform keeps its old buffer,
    // so foto is painted on its own.
    const auto told = [this] {
#if QT_VERSION >= QT_VERSION_CHECK(6, 6, 0)
        QWindowSystemInterface::handleWindowDevicePixelRatioChanged<
            QWindowSystemInterface::SynchronousDelivery>(ui->janela.windowHandle());
#endif
        QCoreApplication::sendPostedEvents();
        ui->foto->repaint();
    };
    // foto as painted, beside a label of the same size given the file itself: QLabel's pixmap()
    // is not the pixmap it was given on every Qt (Qt 6.11 hands back one of 1 pixel per pixel).
    const auto painted_from = [this](const QString &file) {
        QLabel same(ui->foto->parentWidget());
        same.setGeometry(ui->foto->geometry());
        same.setAutoFillBackground(ui->foto->autoFillBackground());
        same.setPixmap(QPixmap::fromImage(picture_file(qPrintable(file))));
        same.show();
        return image(ui->foto->grab()) == image(same.grab());
    };
    const auto back_to_one = qScopeGuard([&] { scale(1); });
    ui.reset();
    scale(start);
    QString failure;
    ui = opened(QStringLiteral(CLIMA_PICT_DIR), failure);
    QVERIFY2(ui, qPrintable(failure));
    ui->janela.show();
    QVERIFY(QTest::qWaitForWindowExposed(&ui->janela));
    told();
    QVERIFY(painted_from(first_file));

    scale(now);
    told();
    QCOMPARE(ui->janela.windowHandle()->devicePixelRatio(), now);
    QVERIFY2(painted_from(shown_file), qPrintable(shown_file));
    QVERIFY(!painted_from(first_file));
}

void tst_window::broken_pictures_data()
{
    QTest::addColumn<QString>("file"); // empty: the whole folder is missing
    QTest::addColumn<QByteArray>("contents"); // empty: the file is missing
    QTest::addColumn<QString>("message"); // %1 is the folder's absolute path

    const QString unreadable = QStringLiteral("Não foi possível ler a imagem %2 na pasta %1: %3.");
    const auto row = [&](const char *name, const char *file, const QByteArray &contents,
                         const QString &reason) {
        QTest::newRow(name) << file << contents
                            << unreadable.arg(QStringLiteral("%1"), QLatin1String(file), reason);
    };
    row("a picture missing", "sol.png", {}, QStringLiteral("o arquivo não existe"));
    row("a picture that is not PNG", "neve.png", "GIF89a not a picture",
        QStringLiteral("não é uma imagem PNG válida"));
    row("a picture cut short", "erro.png", QByteArray("\x89PNG\r\n\x1a\n\0\0", 10),
        QStringLiteral("não é uma imagem PNG válida"));
    QFile whole(QStringLiteral(CLIMA_PICT_DIR "/chuva.png"));
    QVERIFY(whole.open(QIODevice::ReadOnly));
    row("a picture cut in half", "chuva.png", whole.readAll().chopped(whole.size() / 2),
        QStringLiteral("não é uma imagem PNG válida"));
    row("a folder in a picture's place", "lua.png", "<folder>", QStringLiteral("não é um arquivo"));
    QTest::newRow("the icon missing")
        << "icon.ico" << QByteArray()
        << QStringLiteral(
               "Não foi possível ler o ícone icon.ico na pasta %1: o arquivo não existe.");
    QTest::newRow("an icon that is not ICO")
        << "icon.ico" << QByteArray("\x89PNG\r\n\x1a\n")
        << QStringLiteral("Não foi possível ler o ícone icon.ico na pasta %1: não é um arquivo de "
                          "ícone válido.");
    QTest::newRow("no folder")
        << QString() << QByteArray()
        << QStringLiteral("Não foi possível abrir a pasta de imagens %1: ela não existe.");
}

void tst_window::broken_pictures()
{
    QFETCH(QString, file);
    QFETCH(QByteArray, contents);
    QFETCH(QString, message);
    QTemporaryDir work;
    const QString folder = work.filePath(QStringLiteral("pict"));
    QVERIFY(QDir().mkdir(folder));
    for (const QString &name : QDir(QStringLiteral(CLIMA_PICT_DIR))
                                   .entryList({QStringLiteral("*.png"), QStringLiteral("*.ico")})) {
        QVERIFY(QFile::copy(QStringLiteral(CLIMA_PICT_DIR "/") + name, folder + u'/' + name));
    }
    if (file.isEmpty()) {
        QVERIFY(QDir(folder).removeRecursively());
    } else {
        QVERIFY(QFile::remove(folder + u'/' + file));
    }
    if (contents == "<folder>") {
        QVERIFY(QDir(folder).mkdir(file));
    } else if (!contents.isEmpty()) {
        QFile broken(folder + u'/' + file);
        QVERIFY(broken.open(QIODevice::WriteOnly));
        broken.write(contents);
    }

    // Named as relative to the working directory, as the program names pict/.
    const QString working = QDir::currentPath();
    QVERIFY(QDir::setCurrent(work.path()));
    QString failure;
    capture err(stderr);
    const bool built = opened(QStringLiteral("pict"), failure) != nullptr;
    const QByteArray written = err.text();
    QVERIFY(QDir::setCurrent(working));
    QVERIFY(!built);
    QCOMPARE(failure, message.arg(folder));
    // The message is the program's only word on it (main writes it): a picture cut short
    // never reaches libpng, which would write its own "libpng error: Read Error".
    QCOMPARE(written, QByteArray());
}

// The window opens for the program's own texts, measured from the fonts at start-up; after
// that its size never follows the contents. The widgets of the program's own texts, by name.
namespace {

// Every label at the size of its text, within its maximum, as once the layouts have caught up
// with a change.
bool laid_out(const weather_ui &ui)
{
    for (const QLabel *label : {ui.resultado, ui.maxmin, ui.resultado1}) {
        if (label->size() != label->sizeHint().boundedTo(label->maximumSize())) {
            return false;
        }
    }
    return true;
}

// The least room that the texts of the program's own, and the shipped pictures, keep from the
// window's right and bottom edges, and where: negative where one is cut off.
struct room
{
    int right = INT_MAX;
    int bottom = INT_MAX;
    QString tightest_right, tightest_bottom;
};

// Takes into least the room that each of those widgets keeps in the state the window is in now.
void take_room(const weather_ui &ui, const char *state, room &least)
{
    const QRect window = ui.janela.rect();
    for (const QWidget *widget :
        {static_cast<const QWidget *>(ui.foto), static_cast<const QWidget *>(ui.resultado),
            static_cast<const QWidget *>(ui.maxmin), static_cast<const QWidget *>(ui.resultado1),
            static_cast<const QWidget *>(ui.city_get), static_cast<const QWidget *>(ui.botao)}) {
        const QRect area(widget->mapTo(&ui.janela, QPoint(0, 0)), widget->size());
        const QString where = QStringLiteral("%1: %2 at %3,%4 %5x%6 in a window of %7x%8")
                                  .arg(QLatin1String(state), widget->objectName())
                                  .arg(area.x())
                                  .arg(area.y())
                                  .arg(area.width())
                                  .arg(area.height())
                                  .arg(window.width())
                                  .arg(window.height());
        const bool cut_at_top_left = area.left() < 0 || area.top() < 0;
        const int right = cut_at_top_left ? -1 : window.width() - area.x() - area.width();
        const int bottom = cut_at_top_left ? -1 : window.height() - area.y() - area.height();
        if (right < least.right) {
            least.right = right;
            least.tightest_right = where;
        }
        if (bottom < least.bottom) {
            least.bottom = bottom;
            least.tightest_bottom = where;
        }
    }
}

// Six pictures of width by height, and the icon, in folder.
bool write_pictures(const QString &folder, int width, int height)
{
    QImage picture(width, height, QImage::Format_ARGB32);
    picture.fill(QColor(0x30, 0x70, 0xc0));
    for (const picture_facts &shown : all_pictures) {
        if (!picture.save(
                folder + u'/' + QLatin1String(shown.file_stem) + QStringLiteral(".png"))) {
            return false;
        }
    }
    return QFile::copy(
        QStringLiteral(CLIMA_PICT_DIR "/icon.ico"), folder + QStringLiteral("/icon.ico"));
}

} // namespace

// A desktop's default font wider than Qt's own (GNOME's Cantarell 11 falls back to DejaVu
// Sans 11 where Cantarell is missing) widens the entry, and the labels take it where
// Montserrat is missing.
void tst_window::opening_size_data()
{
    QTest::addColumn<bool>("with_montserrat");
    QTest::addColumn<int>("points");
    QTest::addColumn<bool>("large_pictures");
    for (const bool with_montserrat : {true, false}) {
        const char *fonts = with_montserrat ? "Montserrat" : "no Montserrat";
        for (const int points : {9, 10, 11, 13}) {
            QTest::addRow("%s, DejaVu Sans %d, shipped pictures", fonts, points)
                << with_montserrat << points << false;
            QTest::addRow("%s, DejaVu Sans %d, 400x300 pictures", fonts, points)
                << with_montserrat << points << true;
        }
    }
}

namespace {

// CTest runs the rows of the fonts twice: as tst_window, and as tst_window_without_montserrat,
// under a fontconfig set-up that leaves Montserrat out, so that the labels take the default
// font. Why a row is not this run's, or null where it is.
const char *other_run(bool with_montserrat)
{
    const bool without = qEnvironmentVariableIsSet("CLIMA_WITHOUT_MONTSERRAT");
    if (with_montserrat == without) {
        return without ? "a row of tst_window's own run" : "a row of tst_window_without_montserrat";
    }
    if (with_montserrat && !has_montserrat()) {
        return "Montserrat is not installed (scripts/setup test installs it)";
    }
    return nullptr;
}

// A clear sky at the temperatures given, in kelvin.
stand_in_answer record(const char *temperature, const char *maximum, const char *minimum)
{
    return answer_and_close(QByteArray(R"({"main":{"temp":)") + temperature + R"(,"temp_max":)" + maximum
        + R"(,"temp_min":)" + minimum + R"(},"weather":[{"main":"Clear"}]})");
}

} // namespace

void tst_window::opening_size()
{
    QFETCH(bool, with_montserrat);
    QFETCH(int, points);
    QFETCH(bool, large_pictures);
    if (qEnvironmentVariableIsSet("CLIMA_WITHOUT_MONTSERRAT")) {
        QVERIFY2(!has_montserrat(), "the fontconfig set-up left Montserrat in");
    }
    if (const char *why = other_run(with_montserrat)) {
        QSKIP(why);
    }
    reopen_in_dejavu(points);
    QVERIFY(!QTest::currentTestFailed());
    const QSize opened = ui->janela.size();
    if (with_montserrat && points == 9) {
        QCOMPARE(opened, QSize(220, 200));
    }
    QVERIFY(opened.width() >= 220 && opened.height() >= 200);

    // Every text of the program's own in the window, in each state that shows it: the widest
    // temperatures beside the entry, then each message beside them. Where the window opened
    // wider or taller, the tightest of them keeps a few pixels from that edge.
    room least;
    const auto check = [&](const char *state) {
        QTRY_VERIFY(laid_out(*ui));
        take_room(*ui, state, least);
        QVERIFY2(least.right >= 0, qPrintable(least.tightest_right));
        QVERIFY2(least.bottom >= 0, qPrintable(least.tightest_bottom));
    };
    check("start-up");
    next = record("183.95", "216.15", "184.15"); // º-89.20, º-89/º-57
    look_up(QStringLiteral("Oslo"));
    QCOMPARE(ui->resultado->text(), QStringLiteral("º-89.20"));
    QCOMPARE(ui->maxmin->text(), QStringLiteral("º-89/º-57"));
    check("the coldest record");
    next = record("329.85", "329.85", "329.85"); // º56.70, º57/º57
    look_up(QStringLiteral("Oslo"));
    check("the hottest record");
    next = record("183.95", "216.15", "184.15");
    look_up(QStringLiteral("Oslo"));
    next = answer_and_close(not_found, 404);
    look_up(QStringLiteral("Atlântida"));
    check("a city not found");
    next = answer_and_close(R"({"cod":401,"message":"Invalid API key."})", 401);
    look_up(QStringLiteral("Oslo"));
    check("a refused key");
    next = answer_and_close(R"({"cod":429,"message":"Your account is temporary blocked."})", 429);
    look_up(QStringLiteral("Oslo"));
    check("a spent limit");
    QVERIFY(!QTest::currentTestFailed());
    if (large_pictures) {
        // Measured like with like: the window over the shipped pictures, under the same fonts.
        QTemporaryDir large;
        QVERIFY(write_pictures(large.path(), 400, 300));
        reopen(large.path());
        QVERIFY(!QTest::currentTestFailed());
        QCOMPARE(ui->janela.size(), opened);
        QCOMPARE(ui->foto->size(), QSize(400, 300));
        QCOMPARE(ui->foto->pixmap().deviceIndependentSize(), QSizeF(400, 300));
        QVERIFY(!ui->janela.rect().contains(ui->foto->geometry()));
    } else {
        if (opened.width() > 220) {
            QVERIFY2(least.right >= 3 && least.right <= 10, qPrintable(least.tightest_right));
        }
        if (opened.height() > 200) {
            QVERIFY2(least.bottom >= 3 && least.bottom <= 10, qPrintable(least.tightest_bottom));
        }
    }

    // After a city longer than the window, the window keeps its size, sets the window manager
    // no minimum, and the user may make it smaller.
    next = answer_and_close(clouds);
    look_up(QString(300, u'a'));
    QTRY_VERIFY(laid_out(*ui));
    look_up(QStringLiteral("Oslo"));
    QTRY_VERIFY(laid_out(*ui));
    QCOMPARE(ui->janela.size(), opened);
    QCOMPARE(ui->janela.windowHandle()->minimumSize(), QSize(0, 0));
    ui->janela.resize(100, 80);
    QCOMPARE(ui->janela.size(), QSize(100, 80));
}

// Real cities, and a paste, longer than the first column's room: the weather, the entry and
// the button stay whole in the window at its opening size, with the usual desktop font and a
// wider one; the city is shown as far as its room goes, and read whole by a screen reader.
void tst_window::long_city_data()
{
    QTest::addColumn<bool>("with_montserrat");
    QTest::addColumn<int>("points");
    QTest::addColumn<QString>("cidade");
    const QString cities[]
        = {QStringLiteral("São José dos Campos"), QStringLiteral("Santa Maria da Boa Vista"),
            QStringLiteral("Vila Bela da Santíssima Trindade"),
            QStringLiteral("Vila Bela da Santíssima Trindade ").repeated(10).left(300)};
    for (const bool with_montserrat : {true, false}) {
        const char *fonts = with_montserrat ? "Montserrat" : "no Montserrat";
        for (const int points : {9, 13}) {
            for (const QString &cidade : cities) {
                QTest::addRow("%s, DejaVu Sans %d, %lld characters", fonts, points,
                    static_cast<long long>(cidade.size()))
                    << with_montserrat << points << cidade;
            }
        }
    }
}

void tst_window::long_city()
{
    QFETCH(bool, with_montserrat);
    QFETCH(int, points);
    QFETCH(QString, cidade);
    if (const char *why = other_run(with_montserrat)) {
        QSKIP(why);
    }
    reopen_in_dejavu(points);
    QVERIFY(!QTest::currentTestFailed());
    const QSize opened = ui->janela.size();

    next = record("183.95", "216.15", "184.15"); // º-89.20, º-89/º-57
    look_up(cidade);

    QTRY_VERIFY(laid_out(*ui));
    // With the usual font, each city of the table at its whole width would push the temperature
    // out of the window.
    if (points == 9) {
        QVERIFY(ui->resultado1->sizeHint().width() + ui->resultado->width() > opened.width());
    }
    QCOMPARE(ui->janela.size(), opened);
    QCOMPARE(ui->resultado->text(), QStringLiteral("º-89.20"));
    QCOMPARE(ui->maxmin->text(), QStringLiteral("º-89/º-57"));
    const QRect window = ui->janela.rect();
    for (const QWidget *widget : {static_cast<const QWidget *>(ui->foto),
             static_cast<const QWidget *>(ui->resultado), static_cast<const QWidget *>(ui->maxmin),
             static_cast<const QWidget *>(ui->city_get), static_cast<const QWidget *>(ui->botao)}) {
        const QRect area(widget->mapTo(&ui->janela, QPoint(0, 0)), widget->size());
        QVERIFY2(window.contains(area),
            qPrintable(QStringLiteral("%1 at %2,%3 %4x%5 in a window of %6x%7")
                           .arg(widget->objectName())
                           .arg(area.x())
                           .arg(area.y())
                           .arg(area.width())
                           .arg(area.height())
                           .arg(window.width())
                           .arg(window.height())));
    }
    QCOMPARE(ui->resultado1->width(),
        std::min(ui->resultado1->sizeHint().width(), ui->resultado1->maximumWidth()));
    QCOMPARE(ui->resultado1->text(), cidade);
    QCOMPARE(
        QAccessible::queryAccessibleInterface(ui->resultado1)->text(QAccessible::Name), cidade);
    // On the screen, the city from its start as far as its room goes, then "…".
    QLabel seen;
    seen.setFont(ui->resultado1->font());
    seen.setAlignment(Qt::AlignCenter);
    QPalette colours = seen.palette();
    for (const QPalette::ColorRole role : {QPalette::Window, QPalette::WindowText}) {
        colours.setColor(role, ui->resultado1->palette().color(role));
    }
    seen.setPalette(colours);
    seen.setAutoFillBackground(true);
    seen.resize(ui->resultado1->size());
    seen.setText(ui->resultado1->fontMetrics().elidedText(
        cidade, Qt::ElideRight, ui->resultado1->width()));
    QCOMPARE(ui->resultado1->grab().toImage(), seen.grab().toImage());
}

void tst_window::success()
{
    const auto [out, err] = look_up(QStringLiteral("  são paulo "));

    QCOMPARE(out, clouds_line + "\n9.85 12 8 Clouds 14\n");
    QCOMPARE(err, QByteArray());
    QCOMPARE(ui->resultado->text(), QStringLiteral("º9.85"));
    QCOMPARE(ui->resultado->font(), QFont(QStringLiteral("Montserrat"), 20));
    QCOMPARE(ui->maxmin->text(), QStringLiteral("º8/º12"));
    QCOMPARE(ui->resultado1->text(), QStringLiteral("  são paulo "));
    QCOMPARE(ui->resultado1->font(), QFont(QStringLiteral("Montserrat"), 10));
    QCOMPARE(image(ui->foto->pixmap()), picture_file("nuvem.png"));
}

// After a lookup that showed the weather, an answer without it: a city the service does not
// know, a key it refuses (a new one takes a couple of hours to start working), a key past its
// limit of lookups, the service's own failure. The window says which where the failure message
// goes and keeps the last weather; standard error gives the service's reason and where to look
// at the key, but for the unknown city, which is no failure of the lookup.
void tst_window::answers_without_weather_data()
{
    // Each compact, its names in order, as the first line writes it.
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("shown");
    QTest::addColumn<QByteArray>("reported");
    const QString key
        = QStringLiteral("O serviço recusou\na chave. Uma chave\nnova leva umas horas.");
    const QByteArray invalid
        = "Invalid API key. Please see https://openweathermap.org/faq#error401 "
          "for more info.";
    QTest::newRow("404, a city the service does not know")
        << not_found << 404 << failure_text << QByteArray();
    const QByteArray key_line = "clima: o serviço recusou a chave (" + invalid
        + "); confira a chave em https://home.openweathermap.org/api_keys: uma chave nova leva "
          "algumas horas para começar a funcionar\n";
    QTest::newRow("401, its cod a number")
        << R"({"cod":401,"message":")" + invalid + R"("})" << 401 << key << key_line;
    QTest::newRow("401, its cod a text")
        << R"({"cod":"401","message":")" + invalid + R"("})" << 401 << key << key_line;
    QTest::newRow("429, a line break in its reason")
        << QByteArray(R"({"cod":429,"message":"Your account is temporary blocked\nfor exceeding"})")
        << 429 << QStringLiteral("Limite de consultas\nda chave esgotado.\nTente mais tarde.")
        << QByteArray("clima: a chave passou do seu limite de consultas por agora (Your account is "
                      "temporary blocked\\nfor exceeding); confira o plano da sua conta em "
                      "https://home.openweathermap.org/subscriptions\n");
    const QString failed = QStringLiteral("O serviço falhou.\nTente mais tarde.");
    QTest::newRow("500, the service's own failure")
        << QByteArray(R"({"cod":500,"message":"Internal error"})") << 500 << failed
        << QByteArray("clima: o serviço falhou (Internal error, código 500 do serviço); tente "
                      "mais tarde\n");
    QTest::newRow("503, its cod a text")
        << QByteArray(R"({"cod":"503","message":"Service Unavailable"})") << 503 << failed
        << QByteArray("clima: o serviço falhou (Service Unavailable, código 503 do serviço); "
                      "tente mais tarde\n");
}

void tst_window::answers_without_weather()
{
    QFETCH(QByteArray, body);
    QFETCH(int, status);
    QFETCH(QString, shown);
    QFETCH(QByteArray, reported);
    look_up(QStringLiteral("São Paulo"));
    next = answer_and_close(body, status);

    const auto [out, err] = look_up(QStringLiteral("Lisboa"));

    QCOMPARE(out, body + "\n");
    QCOMPARE(err, reported);
    QCOMPARE(ui->resultado->text(), QStringLiteral("º9.85"));
    QCOMPARE(ui->resultado->font(), QFont(QStringLiteral("Montserrat"), 20));
    QCOMPARE(ui->maxmin->text(), QStringLiteral("º8/º12"));
    QCOMPARE(ui->resultado1->text(), shown);
    QCOMPARE(ui->resultado1->font(), QFont(QStringLiteral("Montserrat"), 8));
    QCOMPARE(image(ui->foto->pixmap()), picture_file("erro.png"));
}

void tst_window::success_after_failure()
{
    next = answer_and_close(not_found, 404);
    look_up(QStringLiteral("Atlântida"));
    QCOMPARE(ui->resultado->text(), QStringLiteral("Atualize"));
    QCOMPARE(ui->resultado->font(), QFont(QStringLiteral("Montserrat"), 10));
    QCOMPARE(ui->maxmin->text(), QString());
    QCOMPARE(ui->resultado1->text(), failure_text);
    next = answer_and_close(clouds);

    look_up(QStringLiteral("Sao Paulo"));

    QCOMPARE(ui->resultado1->text(), QStringLiteral("Sao Paulo"));
    QCOMPARE(ui->resultado1->font(), QFont(QStringLiteral("Montserrat"), 10));
    QCOMPARE(ui->resultado->text(), QStringLiteral("º9.85"));
    QCOMPARE(image(ui->foto->pixmap()), picture_file("nuvem.png"));
}

void tst_window::empty_entry()
{
    next = answer_and_close(R"({"cod":"400","message":"Nothing to geocode"})", 400);
    const qsizetype before = service.requests().size();

    const auto [out, err] = look_up(QString());

    QCOMPARE(service.requests().size(), before + 1);
    QCOMPARE(
        service.requests().last().query.value(0), std::make_pair(QByteArray("q"), QByteArray()));
    QCOMPARE(out,
        QByteArray(R"({"cod":"400","message":"Nothing to geocode"})"
                   "\n"));
    QCOMPARE(ui->resultado1->text(), failure_text);
    QCOMPARE(image(ui->foto->pixmap()), picture_file("erro.png"));
}

// Markup in a city is text: the label draws the tags, it doesn't read them.
void tst_window::city_as_typed()
{
    const QString cidade = QStringLiteral("<b>Porto</b> <img src=\"%1/sol.png\">")
                               .arg(QStringLiteral(CLIMA_PICT_DIR));
    look_up(cidade);

    QCOMPARE(ui->resultado1->text(), cidade);
    QVERIFY(ui->resultado1->sizeHint().width()
        >= ui->resultado1->fontMetrics().horizontalAdvance(cidade));
}

void tst_window::request_failure_data()
{
    QTest::addColumn<bool>("no_server");
    QTest::addColumn<QByteArray>("body");
    QTest::newRow("no server") << true << QByteArray();
    QTest::newRow("an HTML page") << false << QByteArray("<html><body>Bad Gateway</body></html>");
    QTest::newRow("a JSON array") << false << QByteArray(R"([{"main":"Clear"}])");
}

void tst_window::request_failure()
{
    QFETCH(bool, no_server);
    QFETCH(QByteArray, body);
    look_up(QStringLiteral("São Paulo"));
    ui->city_get->setText(QStringLiteral("Lisboa"));
    const shown before = on_screen();
    next = answer_and_close(body, 502);
    if (no_server) {
        QTcpServer closed;
        closed.listen(QHostAddress::LocalHost);
        qputenv("CLIMA_SERVICE_URL",
            QStringLiteral("http://127.0.0.1:%1").arg(closed.serverPort()).toLatin1());
    }

    const auto [out, err] = look_up(QStringLiteral("Lisboa"));

    QCOMPARE(out, QByteArray());
    QVERIFY2(
        err.startsWith("clima: falha na consulta: ") && err.endsWith('\n') && err.count('\n') == 1,
        err.constData());
    QVERIFY2(!err.contains(api_key), err.constData());
    QCOMPARE(on_screen(), before);
    QVERIFY(!QApplication::overrideCursor());

    qputenv("CLIMA_SERVICE_URL", service.address().toLatin1());
    next = answer_and_close(clear);
    const auto [next_out, next_err] = look_up(QStringLiteral("Lisboa"));
    QVERIFY(next_out.endsWith("\n23.45 27 18 Clear 14\n"));
    QCOMPARE(ui->resultado1->text(), QStringLiteral("Lisboa"));
}

void tst_window::diagnostic_line_data()
{
    QTest::addColumn<QString>("clima");
    QTest::addColumn<QByteArray>("written"); // as the second line shows it
    QTest::newRow("a line break that forges a line")
        << QStringLiteral("Clouds\nclima: falha na consulta: o serviço recusou a conexão")
        << QByteArray(
               "Clouds\\nclima: falha na consulta: o servi\xc3\xa7o recusou a conex\xc3\xa3o");
    const QString forged = QStringLiteral("clima: falha na consulta: forjada");
    QTest::newRow("the line separator before a forged line")
        << QStringLiteral("Clear\u2028") + forged << "Clear\\u2028" + forged.toUtf8();
}

// Whatever the condition holds, both lines stay one line each for every reader, even one that
// breaks lines at every Unicode line break (Python's splitlines, JavaScript), and hide nothing:
// such characters are written escaped, as JSON allows, and the first line reads back as the
// answer; the picture follows the exact text.
void tst_window::diagnostic_line()
{
    QFETCH(QString, clima);
    QFETCH(QByteArray, written);
    QJsonObject weather {{QStringLiteral("main"), clima}};
    QJsonObject answer {{QStringLiteral("weather"), QJsonArray {weather}},
        {QStringLiteral("main"),
            QJsonObject {{QStringLiteral("temp"), 283}, {QStringLiteral("temp_max"), 285},
                {QStringLiteral("temp_min"), 281}}}};
    const QByteArray json = QJsonDocument(answer).toJson(QJsonDocument::Compact);
    next = answer_and_close(json);

    const auto [out, err] = look_up(QStringLiteral("Lisboa"));

    const QString text = QString::fromUtf8(out);
    static const QRegularExpression any_line_break(
        QStringLiteral("\\r\\n|[\\n\\r\\v\\f\\x{1c}\\x{1d}\\x{1e}\\x{85}\\x{2028}\\x{2029}]"));
    const QStringList lines = text.split(any_line_break);
    QCOMPARE(lines.size(), 3); // the last one empty, after the final line break
    QVERIFY(lines.last().isEmpty());
    QCOMPARE(QJsonDocument::fromJson(lines[0].toUtf8()).object(), answer);
    QCOMPARE(lines[1].toUtf8(), "9.85 12 8 " + written + " 14");
    for (const char32_t c : text.toUcs4()) {
        QVERIFY2(QChar::category(c) != QChar::Other_Format, qPrintable(QString::number(c, 16)));
    }
    QCOMPARE(err, QByteArray());
    QCOMPARE(image(ui->foto->pixmap()), picture_file("erro.png"));
}

void tst_window::return_sends_no_request()
{
    const shown before = on_screen();
    const qsizetype requests = service.requests().size();
    ui->city_get->setFocus();

    QTest::keyClicks(ui->city_get, QStringLiteral("Lisboa"));
    QTest::keyClick(ui->city_get, Qt::Key_Return);
    QTest::keyClick(ui->city_get, Qt::Key_Enter);
    QCoreApplication::processEvents();

    QCOMPARE(service.requests().size(), requests);
    QCOMPARE(ui->city_get->text(), QStringLiteral("Lisboa"));
    QCOMPARE(ui->resultado1->text(), before.resultado1);
}

// The window's hour, on the second line and in the picture of a clear sky; tst_report holds
// the rule's every hour.
void tst_window::hour_rule_data()
{
    QTest::addColumn<int>("horas");
    QTest::addColumn<QString>("file");
    QTest::newRow("6 o'clock") << 6 << "lua.png";
    QTest::newRow("7 o'clock") << 7 << "sol.png";
}

void tst_window::hour_rule()
{
    QFETCH(int, horas);
    QFETCH(QString, file);
    next = answer_and_close(clear);
    ui->current_hour = [horas] {
        return horas;
    };

    const auto [out, err] = look_up(QStringLiteral("Lisboa"));

    QVERIFY2(
        out.endsWith("\n23.45 27 18 Clear " + QByteArray::number(horas) + '\n'), out.constData());
    QCOMPARE(image(ui->foto->pixmap()), picture_file(qPrintable(file)));
}

// A clear sky looked up at 06:59 shows the moon even when the answer comes at 07:00.
void tst_window::hour_taken_at_the_click()
{
    next = answer_and_close(clear);
    bool answered = false;
    during_request = [&answered] {
        answered = true;
    };
    ui->current_hour = [&answered] {
        return answered ? 7 : 6;
    };

    look_up(QStringLiteral("Lisboa"));

    QVERIFY(answered);
    QCOMPARE(image(ui->foto->pixmap()), picture_file("lua.png"));
}

// Input comes from the window system while the lookup is under way, as a person's would:
// it waits in the queue, then the entry takes the key and the button the click.
void tst_window::input_waits_for_the_lookup()
{
    QWindow *window = ui->janela.windowHandle();
    ui->janela.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&ui->janela));
    ui->city_get->setText(QStringLiteral("Lisboa"));
    ui->city_get->setFocus();
    const QPoint button = ui->botao->mapTo(&ui->janela, ui->botao->rect().center());
    const qsizetype before = service.requests().size();
    during_request = [&] {
        if (service.requests().size() != before + 1) {
            return;
        }
        using queued = QWindowSystemInterface::AsynchronousDelivery;
        QWindowSystemInterface::handleKeyEvent<queued>(
            window, QEvent::KeyPress, Qt::Key_X, Qt::NoModifier, QStringLiteral("x"));
        QWindowSystemInterface::handleKeyEvent<queued>(
            window, QEvent::KeyRelease, Qt::Key_X, Qt::NoModifier, QStringLiteral("x"));
        const QPointF global = ui->janela.mapToGlobal(QPointF(button));
        QWindowSystemInterface::handleMouseEvent<queued>(window, QPointF(button), global,
            Qt::LeftButton, Qt::LeftButton, QEvent::MouseButtonPress);
        QWindowSystemInterface::handleMouseEvent<queued>(window, QPointF(button), global,
            Qt::NoButton, Qt::LeftButton, QEvent::MouseButtonRelease);
    };

    capture out(stdout);
    ui->botao->click(); // leaves the focus in the entry
    QCoreApplication::sendPostedEvents(&ui->janela, QEvent::MetaCall);
    const qsizetype requests_after_the_click = service.requests().size();
    const QString typed_after_the_click = ui->city_get->text();
    const bool second_run
        = QTest::qWaitFor([&] { return service.requests().size() == before + 2; });
    const QByteArray written = out.text();

    QCOMPARE(requests_after_the_click, before + 1);
    QCOMPARE(typed_after_the_click, QStringLiteral("Lisboa"));
    QVERIFY(second_run);
    QCOMPARE(service.requests().last().parameter("q"), QByteArray("Lisboax"));
    const QByteArray run = clouds_line + "\n9.85 12 8 Clouds 14\n";
    QCOMPARE(written, run + run);
}

// What, besides user input, runs in the lookup's event loop and presses botao: a timer, a
// screen reader's press through the accessibility interface (AT-SPI calls it over D-Bus), a
// posted call. Each press waits for the run under way and then runs once, after it.
void tst_window::presses_during_a_lookup_data()
{
    QTest::addColumn<std::function<void(QPushButton *)>>("press");
    QTest::newRow("a timer") << std::function<void(QPushButton *)>(
        [](QPushButton *botao) { QTimer::singleShot(0, botao, &QPushButton::click); });
    QTest::newRow("a screen reader's press")
        << std::function<void(QPushButton *)>([](QPushButton *botao) {
               QTimer::singleShot(0, botao, [botao] {
                   QAccessible::queryAccessibleInterface(botao)->actionInterface()->doAction(
                       QAccessibleActionInterface::pressAction());
               });
           });
    QTest::newRow("a posted call") << std::function<void(QPushButton *)>([](QPushButton *botao) {
        QMetaObject::invokeMethod(botao, &QPushButton::click, Qt::QueuedConnection);
    });
}

void tst_window::presses_during_a_lookup()
{
    QFETCH(std::function<void(QPushButton *)>, press);
    // Slow enough for the press to come while the first answer is awaited.
    next.delay_ms = 300;
    const qsizetype before = service.requests().size();
    QStringList shown_at_each_request;
    during_request = [&] {
        shown_at_each_request += ui->resultado1->text();
        if (service.requests().size() == before + 1) {
            press(ui->botao);
        }
    };
    ui->city_get->setText(QStringLiteral("Oslo"));
    capture out(stdout);
    ui->botao->click();
    const bool second_run
        = QTest::qWaitFor([&] { return service.requests().size() == before + 2; });
    // The second run ends, its busy cursor gone; a press still waiting would run from the
    // event queue then, and its request would be a third.
    const bool ended = QTest::qWaitFor([] { return !QApplication::overrideCursor(); });
    QCoreApplication::processEvents();
    const QByteArray written = out.text();

    QVERIFY(second_run);
    QVERIFY(ended);
    // The second request left only once the first run had shown its city.
    QCOMPARE(shown_at_each_request,
        QStringList({QStringLiteral("Digite sua cidade:"), QStringLiteral("Oslo")}));
    const QByteArray run = clouds_line + "\n9.85 12 8 Clouds 14\n";
    QCOMPARE(written, run + run);
    QCOMPARE(service.requests().size(), before + 2);
}

// A window made as large as an 8K screen while the answer is awaited, and painted so (a backing
// store of 7680 by 4320, over 120 MiB): the lookup is the answer's alone, and its weather is shown.
void tst_window::grown_during_a_lookup()
{
    next.delay_ms = 300;
    during_request = [this] {
        ui->janela.resize(7680, 4320);
        ui->janela.repaint();
    };
    const auto [out, err] = look_up(QStringLiteral("Oslo"));

    QCOMPARE(err, QByteArray());
    QCOMPARE(out, clouds_line + "\n9.85 12 8 Clouds 14\n");
    QCOMPARE(ui->janela.size(), QSize(7680, 4320));
    QCOMPARE(ui->resultado->text(), QStringLiteral("º9.85"));
}

// The window system's close (a window manager's, a compositor's) while a lookup waits on a
// service that never answers: the event loop ends at once, as the program does, the lookup is
// abandoned with nothing of it on standard output, and standard error says why in one line.
void tst_window::close_during_a_lookup()
{
    next.how = stand_in_answer::kind::silent;
    QWindow *window = ui->janela.windowHandle();
    during_request = [window] {
        QWindowSystemInterface::handleCloseEvent<QWindowSystemInterface::AsynchronousDelivery>(
            window);
    };
    // Where the close waited for the lookup, the lookup's own 10 s limit would end the run.
    QTimer bound;
    bound.setSingleShot(true);
    QObject::connect(&bound, &QTimer::timeout, [] { QCoreApplication::exit(1); });
    bound.start(2000 * std::max(1, qEnvironmentVariableIntValue("CLIMA_TIME_FACTOR")));
    ui->city_get->setText(QStringLiteral("Oslo"));
    capture out(stdout);
    capture err(stderr);
    QMetaObject::invokeMethod(ui->botao, &QPushButton::click, Qt::QueuedConnection);

    const int status = QApplication::exec();

    QCOMPARE(status, 0);
    QCOMPARE(out.text(), QByteArray());
    QCOMPARE(err.text(), QByteArray("clima: a janela foi fechada durante a consulta\n"));
    QVERIFY(!ui->janela.isVisible());
}

// WCAG's contrast ratio of two colours.
double contrast(const QColor &a, const QColor &b)
{
    const auto luminance = [](const QColor &c) {
        const auto linear = [](double v) {
            return v <= 0.03928 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
        };
        return 0.2126 * linear(c.redF()) + 0.7152 * linear(c.greenF()) + 0.0722 * linear(c.blueF());
    };
    const double la = luminance(a), lb = luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

// A dark desktop theme's light text colour is not the labels' on the white window.
void tst_window::readable_under_a_dark_theme()
{
    QPalette dark = QApplication::palette();
    dark.setColor(QPalette::Window, QColor(0x24, 0x24, 0x24));
    dark.setColor(QPalette::WindowText, QColor(0xee, 0xee, 0xee));
    dark.setColor(QPalette::Base, QColor(0x1e, 0x1e, 0x1e));
    dark.setColor(QPalette::Text, QColor(0xee, 0xee, 0xee));
    dark.setColor(QPalette::Button, QColor(0x35, 0x35, 0x35));
    dark.setColor(QPalette::ButtonText, QColor(0xee, 0xee, 0xee));
    // The theme's palette for this test only, however it ends.
    struct themed_application
    {
        QPalette original = QApplication::palette();
        explicit themed_application(const QPalette &theme) { QApplication::setPalette(theme); }
        ~themed_application() { QApplication::setPalette(original); }
    } theme(dark);
    QString failure;
    const std::unique_ptr<weather_ui> themed = opened(QStringLiteral(CLIMA_PICT_DIR), failure);
    QVERIFY2(themed, qPrintable(failure));
    themed->janela.show();
    QVERIFY(QTest::qWaitForWindowExposed(&themed->janela));

    for (QLabel *label : {themed->resultado, themed->resultado1}) {
        const QColor text = label->palette().color(QPalette::WindowText);
        QVERIFY2(contrast(text, Qt::white) >= 7, qPrintable(text.name()));
        // Drawn dark on white: the darkest pixel of the label is the text's.
        const QImage drawn = label->grab().toImage();
        int darkest = 255;
        for (int y = 0; y < drawn.height(); ++y) {
            for (int x = 0; x < drawn.width(); ++x) {
                darkest = std::min(darkest, qGray(drawn.pixel(x, y)));
            }
        }
        QVERIFY2(darkest < 64, qPrintable(label->objectName()));
        QCOMPARE(drawn.pixelColor(0, 0), QColor(Qt::white));
    }
    // The entry and the button keep the theme's colours.
    QCOMPARE(themed->city_get->palette().color(QPalette::Text), dark.color(QPalette::Text));
    QCOMPARE(themed->city_get->palette().color(QPalette::Base), dark.color(QPalette::Base));
    QCOMPARE(
        themed->botao->palette().color(QPalette::ButtonText), dark.color(QPalette::ButtonText));
    QCOMPARE(themed->botao->palette().color(QPalette::Button), dark.color(QPalette::Button));
}

void tst_window::screen_reader_data()
{
    QTest::addColumn<QByteArray>("answer");
    QTest::addColumn<int>("horas");
    QTest::addColumn<QString>("sky");
    const auto sky = [](const char *condition) {
        return QByteArray(
                   R"({"main":{"temp":283,"temp_max":285,"temp_min":281},"weather":[{"main":")")
            + condition + "\"}]}";
    };
    QTest::newRow("clouds") << sky("Clouds") << 14 << QStringLiteral("Céu nublado");
    QTest::newRow("clear by day") << sky("Clear") << 12 << QStringLiteral("Céu limpo, de dia");
    QTest::newRow("clear by night") << sky("Clear") << 22 << QStringLiteral("Céu limpo, de noite");
    QTest::newRow("rain") << sky("Drizzle") << 14 << QStringLiteral("Chuva");
    QTest::newRow("snow") << sky("Snow") << 14 << QStringLiteral("Neve");
    QTest::newRow("mist") << sky("Mist") << 14 << QStringLiteral("Sem informação do tempo");
    QTest::newRow("unknown city") << not_found << 14 << QStringLiteral("Sem informação do tempo");
}

// What a screen reader is told of each widget, before and after a lookup.
void tst_window::screen_reader()
{
    QFETCH(QByteArray, answer);
    QFETCH(int, horas);
    QFETCH(QString, sky);
    const auto name = [](QWidget *widget) {
        return QAccessible::queryAccessibleInterface(widget)->text(QAccessible::Name);
    };
    QCOMPARE(name(ui->foto), QStringLiteral("Sem informação do tempo"));
    QCOMPARE(name(ui->city_get), QStringLiteral("Cidade"));
    QCOMPARE(
        QAccessible::queryAccessibleInterface(ui->city_get)->role(), QAccessible::EditableText);
    QCOMPARE(name(ui->botao), QStringLiteral("Atualizar"));
    QCOMPARE(name(ui->resultado1), QStringLiteral("Digite sua cidade:"));
    QCOMPARE(ui->city_get->nextInFocusChain(), ui->botao);

    next = answer_and_close(answer);
    ui->current_hour = [horas] {
        return horas;
    };
    look_up(QStringLiteral("Lisboa"));

    QCOMPARE(name(ui->foto), sky);
    QCOMPARE(name(ui->resultado), ui->resultado->text());
    QCOMPARE(name(ui->resultado1), ui->resultado1->text());
}

// Started from a menu, a person sees the box, not standard error: both get the message, and
// the page the settings name is a link in the box, whatever the words around it.
void tst_window::startup_failure_box()
{
    qputenv("CLIMA_API_KEY", "");
    QString message, page;
    try {
        load_settings();
    } catch (const settings_error &error) {
        message = QString::fromUtf8(error.what());
        page = error.page;
    }
    qputenv("CLIMA_API_KEY", api_key);
    QCOMPARE(page, QStringLiteral("https://home.openweathermap.org/api_keys"));
    const qsizetype at = message.indexOf(page);
    QVERIFY2(at >= 0, qPrintable(message));
    // The settings' own words hold nothing HTML would escape: only the words added below do.
    static const QRegularExpression escaped_by_html(QStringLiteral("[<>&\"]"));
    QVERIFY2(!message.contains(escaped_by_html), qPrintable(message));
    const QString in_the_box = message.left(at)
        + QStringLiteral("<a href=\"https://home.openweathermap.org/api_keys\">"
                         "https://home.openweathermap.org/api_keys</a>")
        + message.mid(at + page.size()) + QStringLiteral(" &lt;b&gt;&amp;&lt;/b&gt;");
    message += QStringLiteral(" <b>&</b>");

    QString shown;
    bool opens_links = false;
    bool found_label = false;
    QTimer watch;
    QObject::connect(&watch, &QTimer::timeout, [&] {
        auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
        if (!box) {
            return;
        }
        // Qt's own name for the box's text: should it change, the test fails, and tells why.
        if (const auto *label = box->findChild<QLabel *>(QStringLiteral("qt_msgbox_label"))) {
            found_label = true;
            shown = label->text();
            opens_links = label->openExternalLinks() && label->textFormat() == Qt::RichText;
        }
        box->accept();
    });
    watch.start(10);
    capture err(stderr);
    report_startup_failure(message, page);
    const QByteArray reported = err.text();

    QCOMPARE(reported, "clima: " + message.toUtf8() + '\n');
    QVERIFY2(found_label, "the message box has no qt_msgbox_label");
    QCOMPARE(shown, in_the_box);
    QVERIFY(opens_links);
}

QTEST_MAIN(tst_window)
// Qt's own texts are Portuguese too, whatever the locale: the entry's context menu shows each
// of Qt's texts as Qt's Brazilian Portuguese translation has it (its words differ from one Qt
// to another), never in English.
void tst_window::qt_texts()
{
    const std::unique_ptr<QMenu> menu(ui->city_get->createStandardContextMenu());
    QStringList shown;
    for (const QAction *action : menu->actions()) {
        if (!action->isSeparator()) {
            shown.append(action->text().section(u'\t', 0, 0));
        }
    }
    QStringList translated;
    for (const char *english : {"&Undo", "&Redo", "Cu&t", "&Copy", "&Paste", "Delete", "Select All"}) {
        const QString text = QCoreApplication::translate("QLineEdit", english);
        QVERIFY2(text != QLatin1String(english), english);
        translated.append(text);
    }
    QCOMPARE(shown, translated);
}

#include "tst_window.moc"
