#include "janela.h"
#include "opened.h"
#include "sandbox.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QTemporaryDir>
#include <QTest>

// At two device pixels per point, as on a 200 % screen.
class tst_dense_screen : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void pictures_data();
    void pictures();
    void broken_double_size();

private:
    // The pictures and the icon in a folder of their own; with_double_size: the @2x files too.
    QString copy_pictures(bool with_double_size);

    sandbox home;
    QTemporaryDir work;
};

void tst_dense_screen::initTestCase()
{
    drop_size_hint_notes();
    QCOMPARE(qApp->devicePixelRatio(), 2.0);
}

void tst_dense_screen::init()
{
    QTest::failOnWarning(QRegularExpression(QStringLiteral(".*")));
}

QString tst_dense_screen::copy_pictures(bool with_double_size)
{
    const QString folder
        = work.filePath(with_double_size ? QStringLiteral("both") : QStringLiteral("single"));
    QDir().mkpath(folder);
    const QDir source(QStringLiteral(CLIMA_PICT_DIR));
    for (const QString &name :
        source.entryList({QStringLiteral("*.png"), QStringLiteral("*.ico")})) {
        if (with_double_size || !name.contains(u'@')) {
            QFile::copy(source.filePath(name), folder + u'/' + name);
        }
    }
    return folder;
}

void tst_dense_screen::pictures_data()
{
    QTest::addColumn<bool>("with_double_size");
    QTest::addColumn<QString>("shown_file");
    QTest::addColumn<qreal>("ratio");
    QTest::newRow("double-size files") << true << QStringLiteral("erro@2x.png") << 2.0;
    QTest::newRow("no double-size files") << false << QStringLiteral("erro.png") << 1.0;
}

// The same 80 by 80 points either way; with the double-size file, its every pixel unscaled.
void tst_dense_screen::pictures()
{
    QFETCH(bool, with_double_size);
    QFETCH(QString, shown_file);
    QFETCH(qreal, ratio);
    QString failure;
    const std::unique_ptr<weather_ui> window = opened(copy_pictures(with_double_size), failure);
    QVERIFY2(window, qPrintable(failure));
    weather_ui &ui = *window;
    ui.janela.show();
    QVERIFY(QTest::qWaitForWindowExposed(&ui.janela));

    const QPixmap shown = ui.foto->pixmap();
    QCOMPARE(shown.devicePixelRatio(), ratio);
    QCOMPARE(shown.deviceIndependentSize(), QSizeF(80, 80));
    QCOMPARE(ui.foto->size(), QSize(80, 80));
    if (has_montserrat()) {
        QCOMPARE(ui.janela.size(), QSize(220, 200));
    }
    // Both through a pixmap: its premultiplied pixels come back a step off on some CPUs.
    const QPixmap file
        = QPixmap::fromImage(QImage(QStringLiteral(CLIMA_PICT_DIR "/") + shown_file));
    QCOMPARE(shown.toImage().convertToFormat(QImage::Format_ARGB32),
        file.toImage().convertToFormat(QImage::Format_ARGB32));
    // Every picture, shown, at the same density.
    for (const picture_facts &picture : all_pictures) {
        ui.foto->show_picture(picture.id);
        QCOMPARE(ui.foto->pixmap().devicePixelRatio(), ratio);
        QCOMPARE(ui.foto->pixmap().deviceIndependentSize(), QSizeF(80, 80));
    }
}

// A double-size file that is there stops start-up when it can't be read, like any picture.
void tst_dense_screen::broken_double_size()
{
    const QString folder = copy_pictures(true);
    QFile broken(folder + QStringLiteral("/neve@2x.png"));
    QVERIFY(broken.open(QIODevice::WriteOnly | QIODevice::Truncate));
    broken.write("GIF89a");
    broken.close();
    QString failure;
    QVERIFY(!opened(folder, failure));
    QCOMPARE(failure,
        QStringLiteral(
            "Não foi possível ler a imagem neve@2x.png na pasta %1: não é uma imagem PNG "
            "válida.")
            .arg(folder));
}

// The scale is the premise of every test here, so it is set before the application starts,
// however the binary is run.
int main(int argc, char *argv[])
{
    qputenv("QT_SCALE_FACTOR", "2");
    QApplication app(argc, argv);
    tst_dense_screen test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}
#include "tst_dense_screen.moc"
