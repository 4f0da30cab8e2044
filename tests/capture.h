#pragma once

#include <QByteArray>
#include <QTemporaryFile>

#include <cstdio>
#include <unistd.h>

// Catches what the process writes to standard output or error, at the descriptor, so that
// the lines are the bytes a terminal or a pipe would get.
class capture
{
public:
    explicit capture(std::FILE *stream)
        : stream(stream)
        , fd(fileno(stream))
    {
        if (!file.open()) {
            qFatal("capture: no temporary file to take the stream");
        }
        std::fflush(stream);
        saved = dup(fd);
        dup2(file.handle(), fd);
    }
    capture(const capture &) = delete;
    capture &operator=(const capture &) = delete;
    ~capture() { restore(); }

    QByteArray text()
    {
        restore();
        file.seek(0);
        return file.readAll();
    }

private:
    void restore()
    {
        if (saved < 0) {
            return;
        }
        std::fflush(stream);
        dup2(saved, fd);
        close(saved);
        saved = -1;
    }

    std::FILE *stream;
    int fd;
    int saved = -1;
    QTemporaryFile file;
};
