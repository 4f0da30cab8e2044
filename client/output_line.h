// The two lines a lookup writes on standard output, each one line for every reader of them, in
// a terminal or elsewhere, and hiding nothing.
#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QString>

// The service's answer as one line of JSON: Qt escapes the controls below U+0020; the rest of
// the characters that break a line or hide (see escaped_for_line) are escaped too, as JSON
// allows, and the line reads back as the answer.
QByteArray answer_line(const QJsonObject &answer);

// The text as received, but for the backslash and what some reader of the lines takes for a
// line break, or what shows nothing and turns the text around it, written as JSON writes them
// (\\, \n, \u001b, \u2028…): the controls (U+0085 among them), the line and paragraph
// separators (JavaScript and Python's splitlines break lines at them), and the format
// characters (U+202E, U+200B, U+FEFF…).
QString escaped_for_line(const QString &text);
