#pragma once

#include <QStandardPaths>
#include <QTemporaryDir>

// The program's standard paths, its settings file among them, moved into a temporary home
// for the life of a test binary: however the binary is started, it never reads or writes the
// files of whoever runs it.
class sandbox
{
public:
    sandbox()
    {
        qputenv("HOME", home.path().toLocal8Bit());
        QStandardPaths::setTestModeEnabled(true);
    }

private:
    QTemporaryDir home;
};
