/*
 * Checks, without a window, how a weather reply becomes text and a picture. read_report must turn
 * kelvin into rounded Celsius strings or throw report_unreadable, and choose_image must map a
 * condition and an hour to a picture. Each _data slot fills a table, and QtTest runs the slot of
 * the matching name once for each row, which fetches its columns by name. A column's name and type
 * must therefore agree in both places.
 */
#include "report.h"

#include <QJsonDocument>
#include <QTest>

// QtTest stores column values by meta-type; this declares the one for the picture column.
Q_DECLARE_METATYPE(picture_id)

namespace {

// Malformed JSON gives a null document and so an empty object, without an error. A typing mistake
// in an unreadable row would therefore still pass, as if it were the "empty object" row.
QJsonObject object(const char *json)
{
    return QJsonDocument::fromJson(json).object();
}

} // namespace

class tst_report : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void reads_report_data();
    void reads_report();
    void unreadable_data();
    void unreadable();
    void chooses_image_data();
    void chooses_image();
};

// QtTest calls this before each row. The failOnWarning setting is cleared when a test function
// ends, so it has to be made again.
void tst_report::init()
{
    QTest::failOnWarning(QRegularExpression(QStringLiteral(".*")));
}

void tst_report::reads_report_data()
{
    QTest::addColumn<QByteArray>("json");
    QTest::addColumn<QString>("atual");
    QTest::addColumn<QString>("maximo");
    QTest::addColumn<QString>("minimo");
    QTest::addColumn<QString>("clima");

    // Seventeen significant digits bring any double back unchanged, so read_report gets exactly
    // the number in the row. The tie rows depend on that: fewer digits could move a value off its
    // tie.
    const auto row = [](const char *name, double temp, double temp_max, double temp_min,
                         const char *atual, const char *maximo, const char *minimo) {
        const QByteArray json = "{\"main\":{\"temp\":" + QByteArray::number(temp, 'g', 17)
            + ",\"temp_max\":" + QByteArray::number(temp_max, 'g', 17) + ",\"temp_min\":"
            + QByteArray::number(temp_min, 'g', 17) + "},\"weather\":[{\"main\":\"Clouds\"}]}";
        QTest::newRow(name) << json << atual << maximo << minimo << "Clouds";
    };
    // 283 - 273.15 is 9.85, kept to two decimals; 285 and 281 give 11.85 and 7.85, rounded to
    // whole degrees as 12 and 8. Written by hand so that the JSON numbers have no decimal point.
    QTest::newRow("integers are numbers") << QByteArray(
        R"({"main":{"temp":283,"temp_max":285,"temp_min":281},"weather":[{"main":"Clouds"}]})")
                                          << "9.85"
                                          << "12"
                                          << "8"
                                          << "Clouds";
    row("freezing point", 273.15, 273.15, 273.15, "0.00", "0", "0");
    // About -0.001 and exactly -0.25 or so both round to zero, and the expected text keeps the
    // minus sign.
    row("minus zero keeps its sign", 273.149, 272.9, 272.9, "-0.00", "-0", "-0");
    // 273.65 gives 0.5 and 275.65 gives 2.5, halfway between whole degrees; the even neighbours
    // are 0 and 2. Rounding halves up would give 1 and 3.
    row("whole tie goes to even, down", 273.65, 275.65, 273.65, "0.50", "2", "0");
    row("whole tie goes to even, up", 274.65, 274.65, 274.65, "1.50", "2", "2");
    // 283.025 gives 9.875, a true tie in binary, which goes up to the even 9.88. In the next row
    // 282.775 gives 9.625, which goes down to 9.62. As whole degrees, 9.625 is no tie and gives
    // 10.
    row("hundredths tie goes to even", 283.025, 282.775, 282.525, "9.88", "10", "9");
    row("hundredths tie goes to even, down", 282.775, 282.775, 282.775, "9.62", "10", "10");
    // 274.155 - 273.15 is 1.00499999999999545... in binary: no tie to round up.
    row("rounds from the binary value", 274.155, 274.145, 274.145, "1.00", "1", "1");
    // 240.5 gives -32.65, which rounds away from zero to -33; cutting off the decimals would give
    // -32.
    row("below zero", 250, 263.15, 240.5, "-23.15", "-10", "-33");
    QTest::newRow("only the first condition counts") << QByteArray(
        R"({"main":{"temp":283,"temp_max":285,"temp_min":281},"weather":[{"main":"Rain"},{"main":"Snow"}]})")
                                                     << "9.85"
                                                     << "12"
                                                     << "8"
                                                     << "Rain";
    // The condition keeps its spaces and capitals, which matters because choose_image compares
    // exactly. A humidity of the wrong type does no harm to the report.
    QTest::newRow("condition as received") << QByteArray(
        R"({"name":"x","main":{"temp":283,"temp_max":285,"temp_min":281,"humidity":"a"},"weather":[{"main":" clear Sky ","id":800}]})")
                                           << "9.85"
                                           << "12"
                                           << "8"
                                           << " clear Sky ";
}

void tst_report::reads_report()
{
    QFETCH(QByteArray, json);
    QFETCH(QString, atual);
    QFETCH(QString, maximo);
    QFETCH(QString, minimo);
    QFETCH(QString, clima);
    weather_report report;
    // An exception that left the slot would not be reported as this row's failure. QFAIL also
    // returns, so the comparisons below see only a report that was read.
    try {
        report = read_report(object(json));
    } catch (const report_unreadable &) {
        QFAIL("report_unreadable");
    }
    QCOMPARE(report.atual, atual);
    QCOMPARE(report.maximo, maximo);
    QCOMPARE(report.minimo, minimo);
    QCOMPARE(report.clima, clima);
}

// The first two rows have neither main nor weather. Each later one spoils a single part of an
// otherwise good reply, so the throw can be put down to that part.
void tst_report::unreadable_data()
{
    QTest::addColumn<QByteArray>("json");
    QTest::newRow("the service's city not found")
        << QByteArray(R"({"cod":"404","message":"city not found"})");
    QTest::newRow("empty object") << QByteArray("{}");
    QTest::newRow("main not an object")
        << QByteArray(R"({"main":[283,285,281],"weather":[{"main":"Clear"}]})");
    QTest::newRow("no temp") << QByteArray(
        R"({"main":{"temp_max":285,"temp_min":281},"weather":[{"main":"Clear"}]})");
    // A number in quotes is refused, not converted.
    QTest::newRow("temp_max as a string") << QByteArray(
        R"({"main":{"temp":283,"temp_max":"285","temp_min":281},"weather":[{"main":"Clear"}]})");
    QTest::newRow("temp_min null") << QByteArray(
        R"({"main":{"temp":283,"temp_max":285,"temp_min":null},"weather":[{"main":"Clear"}]})");
    QTest::newRow("no weather") << QByteArray(
        R"({"main":{"temp":283,"temp_max":285,"temp_min":281}})");
    QTest::newRow("weather not an array") << QByteArray(
        R"({"main":{"temp":283,"temp_max":285,"temp_min":281},"weather":{"main":"Clear"}})");
    QTest::newRow("weather empty")
        << QByteArray(R"({"main":{"temp":283,"temp_max":285,"temp_min":281},"weather":[]})");
    QTest::newRow("first condition not an object")
        << QByteArray(R"({"main":{"temp":283,"temp_max":285,"temp_min":281},"weather":["Clear"]})");
    // The second condition is complete, but it must not stand in for the first.
    QTest::newRow("first condition without main") << QByteArray(
        R"({"main":{"temp":283,"temp_max":285,"temp_min":281},"weather":[{"id":800},{"main":"Clear"}]})");
    QTest::newRow("condition not a string") << QByteArray(
        R"({"main":{"temp":283,"temp_max":285,"temp_min":281},"weather":[{"main":800}]})");
}

void tst_report::unreadable()
{
    QFETCH(QByteArray, json);
    // Passes only for this exception type; a normal return or a different exception fails the row.
    QVERIFY_THROWS_EXCEPTION(report_unreadable, read_report(object(json)));
}

void tst_report::chooses_image_data()
{
    QTest::addColumn<QString>("clima");
    QTest::addColumn<int>("horas");
    QTest::addColumn<picture_id>("picture");
    QTest::newRow("clear at midnight") << "Clear" << 0 << picture_id::lua;
    // Day runs from 7 to 17, both included, so the rows test each side of both edges: 6 and 7,
    // then 17 and 18.
    QTest::newRow("clear at 6 is night") << "Clear" << 6 << picture_id::lua;
    QTest::newRow("clear at 7 is day") << "Clear" << 7 << picture_id::sol;
    QTest::newRow("clear at 17 is day") << "Clear" << 17 << picture_id::sol;
    QTest::newRow("clear at 18 is night") << "Clear" << 18 << picture_id::lua;
    QTest::newRow("clear at 23") << "Clear" << 23 << picture_id::lua;
    // The hour makes no difference here: 2 and 12 give the same picture.
    QTest::newRow("clouds by night") << "Clouds" << 2 << picture_id::nuvem;
    QTest::newRow("clouds by day") << "Clouds" << 12 << picture_id::nuvem;
    QTest::newRow("rain") << "Rain" << 12 << picture_id::chuva;
    QTest::newRow("misc") << "Misc" << 12 << picture_id::chuva;
    QTest::newRow("drizzle") << "Drizzle" << 3 << picture_id::chuva;
    QTest::newRow("thunderstorm") << "Thunderstorm" << 20 << picture_id::chuva;
    QTest::newRow("snow") << "Snow" << 9 << picture_id::neve;
    // From here on, anything but an exact match gives erro: an unlisted word, an empty one,
    // another case or a trailing space.
    QTest::newRow("outside the table") << "Mist" << 12 << picture_id::erro;
    QTest::newRow("empty") << "" << 12 << picture_id::erro;
    QTest::newRow("clear in lower case") << "clear" << 12 << picture_id::erro;
    QTest::newRow("clouds with a space") << "Clouds " << 12 << picture_id::erro;
}

void tst_report::chooses_image()
{
    QFETCH(QString, clima);
    QFETCH(int, horas);
    QFETCH(picture_id, picture);
    QCOMPARE(choose_image(clima, horas), picture);
}

// Runs without an application object, so a test added here can't rely on an event loop or on
// widgets.
QTEST_APPLESS_MAIN(tst_report)
#include "tst_report.moc"
