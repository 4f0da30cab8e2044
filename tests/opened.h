#pragma once

#include "janela.h"

#include <QFontInfo>
#include <QtGlobal>

#include <memory>

// The window over folder, or null with the startup_failure's message in failure: the test
// fails with that message (QVERIFY2) instead of the exception ending the whole binary.
inline std::unique_ptr<weather_ui> opened(const QString &folder, QString &failure)
{
    try {
        return std::make_unique<weather_ui>(folder);
    } catch (const startup_failure &error) {
        failure = QString::fromUtf8(error.what());
        return nullptr;
    }
}

// Whether the labels get Montserrat. The window opens at 220 by 200 with it under Qt's own
// default font; without it, as wide as the default font's texts need (tst_window's
// opening_size rows without Montserrat check that).
inline bool has_montserrat()
{
    return QFontInfo(montserrat(10)).family() == QStringLiteral("Montserrat");
}

// The offscreen platform has no window manager to pass a window's size limits to, and says so
// at each change of the window's minimum size: that note is dropped, every other message goes
// on to QtTest. Installed once for the whole binary, from initTestCase.
inline void drop_size_hint_notes()
{
    static const QtMessageHandler qt_test = qInstallMessageHandler(
        [](QtMsgType type, const QMessageLogContext &context, const QString &text) {
            if (text != u"This plugin does not support propagateSizeHints()") {
                qt_test(type, context, text);
            }
        });
}
