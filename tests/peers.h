#pragma once

// Real servers that a user's lookups meet, started on loopback by a test and stopped with it:
// nginx and tinyproxy, each from its own configuration in a folder of its own.

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>

// A port on loopback that nothing listens on now.
inline quint16 free_port()
{
    QTcpServer server;
    server.listen(QHostAddress::LocalHost);
    return server.serverPort();
}

class peer_process
{
public:
    peer_process() = default;
    peer_process(const peer_process &) = delete;
    peer_process &operator=(const peer_process &) = delete;
    ~peer_process()
    {
        process.kill();
        process.waitForFinished(5000);
    }

    // Writes configuration to FOLDER/config, starts program with arguments (in which %1 is
    // that file and %2 the folder), and waits until each port accepts a connection: ten
    // seconds at most. On failure, says why in failure.
    bool start(const QString &program, const QStringList &arguments,
        const QByteArray &configuration, const QList<quint16> &ports, QString &failure)
    {
        const QString config = folder.filePath(QStringLiteral("config"));
        QFile file(config);
        if (!file.open(QIODevice::WriteOnly) || file.write(configuration) != configuration.size()) {
            failure = QStringLiteral("cannot write %1").arg(config);
            return false;
        }
        file.close();
        QStringList filled;
        for (const QString &argument : arguments) {
            filled << QString(argument)
                          .replace(QLatin1String("%1"), config)
                          .replace(QLatin1String("%2"), folder.path());
        }
        process.setProcessChannelMode(QProcess::MergedChannels);
        process.start(program, filled);
        if (!process.waitForStarted(5000)) {
            failure = QStringLiteral("%1 did not start: %2").arg(program, process.errorString());
            return false;
        }
        for (const quint16 port : ports) {
            const bool listening = QTest::qWaitFor(
                [&] {
                    if (process.state() != QProcess::Running) {
                        return true;
                    }
                    QTcpSocket probe;
                    probe.connectToHost(QHostAddress::LocalHost, port);
                    return probe.waitForConnected(100);
                },
                10000);
            if (!listening || process.state() != QProcess::Running) {
                failure = QStringLiteral("%1 does not listen on %2: %3")
                              .arg(program)
                              .arg(port)
                              .arg(QString::fromLocal8Bit(process.readAll()));
                return false;
            }
        }
        return true;
    }

    QString path(const QString &name) const { return folder.filePath(name); }

private:
    QTemporaryDir folder;
    QProcess process;
};
