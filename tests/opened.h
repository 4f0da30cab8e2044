#pragma once

#include "janela.h"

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
