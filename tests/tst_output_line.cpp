// The two lines on standard output: whatever the service's answer holds, each stays one line
// for every reader of it, even one that breaks lines at every Unicode line break (Python's
// splitlines, JavaScript), and hides nothing.
#include "output_line.h"

#include <QJsonArray>
#include <QTest>

class tst_output_line : public QObject
{
    Q_OBJECT

private slots:
    void condition_data();
    void condition();
    void answer_data();
    void answer();
};

// The condition on the second line, and the service's reason on standard error: JSON's escapes
// for what breaks a line or hides, and for the backslash, so that "\n" as received reads apart
// from a line break; everything else as received.
void tst_output_line::condition_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QByteArray>("line"); // UTF-8
    QTest::newRow("plain ASCII") << QStringLiteral("Clouds") << QByteArray("Clouds");
    QTest::newRow("empty") << QString() << QByteArray();
    QTest::newRow("a quote") << QStringLiteral("say \"Rain\"") << QByteArray("say \"Rain\"");
    QTest::newRow("spaces, case and accents as received") << QStringLiteral(
        "  light Rain, chuva à noite ") << QByteArray("  light Rain, chuva \xc3\xa0 noite ");
    QTest::newRow("an emoji past U+FFFF")
        << QString::fromUcs4(U"Rain \U0001f327") << QByteArray("Rain \xf0\x9f\x8c\xa7");
    QTest::newRow("a line break that forges a line")
        << QStringLiteral("Clouds\nclima: falha na consulta: o serviço recusou a conexão")
        << QByteArray(
               "Clouds\\nclima: falha na consulta: o servi\xc3\xa7o recusou a conex\xc3\xa3o");
    QTest::newRow("a carriage return and a tab")
        << QStringLiteral("Rain\r\tSnow") << QByteArray("Rain\\r\\tSnow");
    QTest::newRow("a terminal's escape")
        << QStringLiteral("\x1b[31mClear\x1b[0m") << QByteArray("\\u001b[31mClear\\u001b[0m");
    QTest::newRow("other controls, U+0085 among them")
        << QStringLiteral("a\x7f\x01\u0085b") << QByteArray("a\\u007f\\u0001\\u0085b");
    QTest::newRow("the line and paragraph separators")
        << QStringLiteral("a\u2028b\u2029c") << QByteArray("a\\u2028b\\u2029c");
    QTest::newRow("only a line separator") << QStringLiteral("\u2028") << QByteArray("\\u2028");
    QTest::newRow("a backslash") << QStringLiteral("a\\nb") << QByteArray("a\\\\nb");
    QTest::newRow("next line, U+0085, before a forged line")
        << QStringLiteral("Clear\u0085clima: falha na consulta: forjada")
        << QByteArray("Clear\\u0085clima: falha na consulta: forjada");
    QTest::newRow("right-to-left override, U+202E")
        << QStringLiteral("Clear\u202eduolC") << QByteArray("Clear\\u202eduolC");
    QTest::newRow("zero-width space and no-break, U+200B and U+FEFF")
        << QStringLiteral("Cl\u200bear\ufeff") << QByteArray("Cl\\u200bear\\ufeff");
    QTest::newRow("Arabic letter mark, U+061C")
        << QStringLiteral("\u061cRain") << QByteArray("\\u061cRain");
    QTest::newRow("soft hyphen, U+00AD")
        << QStringLiteral("Dri\u00adzzle") << QByteArray("Dri\\u00adzzle");
    QTest::newRow("a tag character past U+FFFF, U+E0041")
        << QString::fromUcs4(U"Snow\U000e0041") << QByteArray("Snow\\udb40\\udc41");
    QTest::newRow("a lone high surrogate")
        << QStringLiteral("Rain") + QChar(0xd800) << QByteArray("Rain\xef\xbf\xbd");
    QTest::newRow("a lone low surrogate before a letter")
        << QChar(0xdc41) + QStringLiteral("Rain") << QByteArray("\xef\xbf\xbdRain");
}

void tst_output_line::condition()
{
    QFETCH(QString, text);
    QFETCH(QByteArray, line);
    QCOMPARE(escaped_for_line(text).toUtf8(), line);
}

// The first line: the answer as compact JSON, with JSON's own escapes, and those of the
// characters that break a line or hide.
void tst_output_line::answer_data()
{
    QTest::addColumn<QJsonObject>("answer");
    QTest::addColumn<QByteArray>("line");
    const auto main = [](const QString &text) {
        return QJsonObject {{QStringLiteral("main"), text}};
    };
    QTest::newRow("plain ASCII and numbers") << QJsonObject {
        {QStringLiteral("weather"), QJsonArray {QStringLiteral("Clear")}},
        {QStringLiteral("temp"), 283.15}} << QByteArray(R"({"temp":283.15,"weather":["Clear"]})");
    QTest::newRow("accents and an emoji as received")
        << main(QString::fromUcs4(U"chuva à noite \U0001f327"))
        << QByteArray("{\"main\":\"chuva \xc3\xa0 noite \xf0\x9f\x8c\xa7\"}");
    QTest::newRow("a quote and a backslash, as JSON writes them")
        << main(QStringLiteral("a\"b\\n")) << QByteArray(R"({"main":"a\"b\\n"})");
    QTest::newRow("a line break and a terminal's escape, as JSON writes them")
        << main(QStringLiteral("a\n\x1b[0m")) << QByteArray(R"({"main":"a\n\u001b[0m"})");
    QTest::newRow("other controls, U+0085 among them")
        << main(QStringLiteral("a\x7f\u0085b")) << QByteArray(R"({"main":"a\u007f\u0085b"})");
    QTest::newRow("the line and paragraph separators")
        << main(QStringLiteral("\u2028b\u2029")) << QByteArray(R"({"main":"\u2028b\u2029"})");
    QTest::newRow("format characters, U+202E U+200B U+FEFF") << main(
        QStringLiteral("\u202eC\u200bl\ufeff")) << QByteArray(R"({"main":"\u202eC\u200bl\ufeff"})");
    QTest::newRow("a tag character past U+FFFF, U+E0041") << main(
        QString::fromUcs4(U"Snow\U000e0041")) << QByteArray(R"({"main":"Snow\udb40\udc41"})");
    QTest::newRow("a lone surrogate, as JSON writes it")
        << main(QStringLiteral("Rain") + QChar(0xd800)) << QByteArray(R"({"main":"Rain\ud800"})");
    QTest::newRow("in a name") << QJsonObject {{QStringLiteral("a\u2028"), 1}}
                               << QByteArray(R"({"a\u2028":1})");
}

void tst_output_line::answer()
{
    QFETCH(QJsonObject, answer);
    QFETCH(QByteArray, line);
    QCOMPARE(answer_line(answer), line);
}

QTEST_APPLESS_MAIN(tst_output_line)
#include "tst_output_line.moc"
