#include "capture.h"
#include "fixtures.h"
#include "janela.h"
#include "opened.h"
#include "sandbox.h"
#include "standin.h"

#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTcpServer>
#include <QTest>

namespace {

// In Celsius these are -2.75, -1.05 and -4.25, expected below as -2.75, -1 and -4.
const QByteArray snow
    = R"({"main":{"temp":270.4,"temp_max":272.1,"temp_min":268.9},"weather":[{"main":"Snow"}]})";

enum class run_kind { clouds, unknown, html, refused, snow };
// Snow stands last, so a number of runs divisible by five ends on it, as the checks after the loop
// expect.
constexpr run_kind cycle[]
    = {run_kind::clouds, run_kind::unknown, run_kind::html, run_kind::refused, run_kind::snow};

// The closed connections of the last runs are let go by events still to come: callers wait
// for the count to settle rather than for a time.
qsizetype open_descriptors()
{
    // Objects released with deleteLater hold their descriptors until deleted, so pending deletions
    // run before the count.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    // Each entry is one open descriptor of this process, on Linux. The listing's own is in every
    // reading, so comparisons still hold.
    return QDir(QStringLiteral("/proc/self/fd"))
        .entryList(QDir::NoDotAndDotDot | QDir::AllEntries)
        .size();
}

} // namespace

// A thousand lookups in one process, the way a long day of use would make them.
class tst_long_run : public QObject
{
    Q_OBJECT

private slots:
    void thousand_lookups();

private:
    sandbox home;
};

void tst_long_run::thousand_lookups()
{
    drop_size_hint_notes();
    QTest::failOnWarning(QRegularExpression(QStringLiteral(".*")));
    run_kind kind = run_kind::clouds;
    stand_in_service service([&kind](const recorded_request &) {
        stand_in_answer answer;
        switch (kind) {
        case run_kind::clouds:
            answer.body = clouds;
            break;
        case run_kind::snow:
            answer.body = snow;
            break;
        case run_kind::unknown:
            answer.status = 404;
            answer.body = not_found;
            break;
        case run_kind::html:
        case run_kind::refused:
            answer.status = 502;
            answer.body = "<html><body>Bad Gateway</body></html>";
            break;
        }
        return answer;
    });
    QVERIFY(service.listen());
    QTcpServer closed;
    QVERIFY(closed.listen(QHostAddress::LocalHost));
    const QByteArray refused_address
        = "http://127.0.0.1:" + QByteArray::number(closed.serverPort());
    closed.close();
    qputenv("CLIMA_API_KEY", api_key);

    QString failure;
    const std::unique_ptr<weather_ui> window = opened(QStringLiteral(CLIMA_PICT_DIR), failure);
    QVERIFY2(window, qPrintable(failure));
    weather_ui &ui = *window;
    ui.current_hour = [] {
        return 9;
    };
    ui.janela.show();
    QVERIFY(QTest::qWaitForWindowExposed(&ui.janela));

    constexpr int runs = 1000;
    qsizetype descriptors = 0;
    for (int i = 0; i < runs; ++i) {
        kind = cycle[i % std::size(cycle)];
        const QString cidade = QStringLiteral("Cidade %1").arg(i);
        qputenv("CLIMA_SERVICE_URL",
            kind == run_kind::refused ? refused_address : service.address().toLatin1());
        ui.city_get->setText(cidade);
        QByteArray written;
        QByteArray reported;
        {
            capture out(stdout);
            capture err(stderr);
            QTest::mouseClick(ui.botao, Qt::LeftButton);
            // The click queues the lookup; it runs here, to its end.
            QCoreApplication::sendPostedEvents(&ui.janela, QEvent::MetaCall);
            written = out.text();
            reported = err.text();
        }

        switch (kind) {
        case run_kind::clouds:
            QCOMPARE(written, clouds_line + "\n9.85 12 8 Clouds 9\n");
            QCOMPARE(reported, QByteArray());
            QCOMPARE(ui.resultado1->text(), cidade);
            break;
        case run_kind::snow:
            QCOMPARE(written, snow + "\n-2.75 -1 -4 Snow 9\n");
            QCOMPARE(reported, QByteArray());
            break;
        case run_kind::unknown:
            QCOMPARE(written, not_found + "\n");
            QCOMPARE(reported, QByteArray());
            break;
        case run_kind::html:
        case run_kind::refused:
            QCOMPARE(written, QByteArray());
            QVERIFY2(reported.startsWith("clima: falha na consulta: ") && reported.count('\n') == 1,
                reported.constData());
            break;
        }
        // The first runs open what the whole run keeps: the network thread's descriptors.
        if (i == int(std::size(cycle)) - 1) {
            descriptors = open_descriptors();
        }
    }

    QTRY_VERIFY2(open_descriptors() <= descriptors,
        qPrintable(QStringLiteral("%1 descriptors open, %2 after the first runs")
                       .arg(open_descriptors())
                       .arg(descriptors)));
    QCOMPARE(ui.resultado->text(), QStringLiteral("º-2.75"));
    QCOMPARE(ui.maxmin->text(), QStringLiteral("º-4/º-1"));
    QCOMPARE(ui.resultado1->text(), QStringLiteral("Cidade %1").arg(runs - 1));
    // Both through a pixmap: its premultiplied pixels come back a step off on some CPUs.
    const QPixmap file = QPixmap::fromImage(QImage(QStringLiteral(CLIMA_PICT_DIR "/neve.png")));
    QCOMPARE(ui.foto->pixmap().toImage().convertToFormat(QImage::Format_ARGB32),
        file.toImage().convertToFormat(QImage::Format_ARGB32));
}

QTEST_MAIN(tst_long_run)
#include "tst_long_run.moc"
