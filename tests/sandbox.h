#pragma once

#include <QByteArray>
#include <QList>
#include <QStandardPaths>
#include <QString>
#include <QTemporaryDir>

#include <optional>
#include <utility>

// The program's standard paths, its settings file among them, moved into a temporary home
// for the life of a test binary: however the binary is started, it never reads or writes the
// files of whoever runs it.
class sandbox
{
public:
    sandbox()
    {
        qputenv("HOME", home.path().toLocal8Bit());
        qputenv("XDG_CONFIG_HOME", (home.path() + QStringLiteral("/.config")).toLocal8Bit());
        QStandardPaths::setTestModeEnabled(true);
    }

private:
    QTemporaryDir home;
};

// The proxy variables as a row of a test sets them, "https_proxy=…;no_proxy=…" with every other
// one unset, for the life of the object; then as they were.
class proxy_environment
{
public:
    explicit proxy_environment(const QString &assignments)
    {
        for (const char *variable :
            {"http_proxy", "https_proxy", "HTTP_PROXY", "HTTPS_PROXY", "all_proxy", "ALL_PROXY",
                "no_proxy", "NO_PROXY"}) {
            saved.append({variable,
                qEnvironmentVariableIsSet(variable) ? std::optional(qgetenv(variable))
                                                    : std::nullopt});
            qunsetenv(variable);
        }
        for (const QString &assignment : assignments.split(u';', Qt::SkipEmptyParts)) {
            const qsizetype equals = assignment.indexOf(u'=');
            qputenv(assignment.left(equals).toLatin1().constData(),
                assignment.mid(equals + 1).toUtf8());
        }
    }
    ~proxy_environment()
    {
        for (const auto &[variable, value] : saved) {
            if (value) {
                qputenv(variable, *value);
            } else {
                qunsetenv(variable);
            }
        }
    }
    proxy_environment(const proxy_environment &) = delete;
    proxy_environment &operator=(const proxy_environment &) = delete;

private:
    QList<std::pair<const char *, std::optional<QByteArray>>> saved;
};
