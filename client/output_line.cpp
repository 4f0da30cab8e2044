#include "output_line.h"

#include <QByteArrayView>
#include <QJsonDocument>

#include <algorithm>
#include <utility>

namespace {

bool breaks_or_hides(char32_t c)
{
    const QChar::Category category = QChar::category(c);
    return category == QChar::Other_Control || category == QChar::Separator_Line
        || category == QChar::Separator_Paragraph || category == QChar::Other_Format;
}

void append_unit(QByteArray &line, char16_t unit)
{
    static constexpr char hex[] = "0123456789abcdef";
    line += "\\u";
    for (int shift = 12; shift >= 0; shift -= 4) {
        line += hex[(unit >> shift) & 0xf];
    }
}

// A code point as JSON escapes it: \uXXXX, or a surrogate pair of them past U+FFFF.
void append_escaped(QByteArray &line, char32_t c)
{
    if (c <= 0xffff) {
        append_unit(line, char16_t(c));
        return;
    }
    append_unit(line, QChar::highSurrogate(c));
    append_unit(line, QChar::lowSurrogate(c));
}

// The JSON text escapes that a text's line writes with its own letter.
QByteArrayView short_escape(char32_t c)
{
    switch (c) {
    case u'\\':
        return "\\\\";
    case u'\n':
        return "\\n";
    case u'\r':
        return "\\r";
    case u'\t':
        return "\\t";
    default:
        return {};
    }
}

// The code point whose UTF-8 encoding starts at utf8[at], and its length in bytes.
std::pair<char32_t, qsizetype> decoded(QByteArrayView utf8, qsizetype at)
{
    const uchar lead = utf8[at];
    const qsizetype length = lead < 0x80 ? 1 : lead < 0xe0 ? 2 : lead < 0xf0 ? 3 : 4;
    if (length == 1) {
        return {lead, 1};
    }
    const qsizetype end = std::min(at + length, utf8.size());
    char32_t c = lead & (0x7f >> length);
    for (qsizetype i = at + 1; i < end; ++i) {
        c = (c << 6) | (uchar(utf8[i]) & 0x3f);
    }
    return {c, end - at};
}

enum class text_escapes { also, none };

// One pass over valid UTF-8 (as Qt writes it): what needs no escape is copied in runs.
QByteArray shown(QByteArrayView utf8, text_escapes text)
{
    QByteArray line;
    line.reserve(utf8.size());
    qsizetype copied = 0;
    qsizetype at = 0;
    while (at < utf8.size()) {
        const uchar byte = utf8[at];
        if (byte >= 0x20 && byte < 0x7f && byte != '\\') {
            ++at;
            continue;
        }
        const auto [c, length] = decoded(utf8, at);
        const QByteArrayView letter
            = text == text_escapes::also ? short_escape(c) : QByteArrayView();
        if (letter.isEmpty() && !breaks_or_hides(c)) {
            at += length;
            continue;
        }
        line += utf8.sliced(copied, at - copied);
        if (letter.isEmpty()) {
            append_escaped(line, c);
        } else {
            line += letter;
        }
        at += length;
        copied = at;
    }
    line += utf8.sliced(copied);
    return line;
}

} // namespace

QByteArray answer_line(const QJsonObject &answer)
{
    // toJson writes a lone surrogate as \ud800, so its UTF-8 is always valid.
    return shown(QJsonDocument(answer).toJson(QJsonDocument::Compact), text_escapes::none);
}

QString escaped_for_line(const QString &text)
{
    if (text.isValidUtf16()) {
        return QString::fromUtf8(shown(text.toUtf8(), text_escapes::also));
    }
    // A lone surrogate (the answer's "\ud800") is shown as U+FFFD, as toUcs4 shows it; toUtf8
    // would write '?'.
    QString valid = text;
    for (qsizetype i = 0; i < valid.size(); ++i) {
        if (valid[i].isHighSurrogate() && i + 1 < valid.size() && valid[i + 1].isLowSurrogate()) {
            ++i;
        } else if (valid[i].isSurrogate()) {
            valid[i] = QChar::ReplacementCharacter;
        }
    }
    return escaped_for_line(valid);
}
