/*
 * Collects a connection's bytes until the blank line that ends a request's head, cuts that head
 * into request line, path and query, and hands the result to a callback. read_request_head does
 * the buffering and passes the head to parse_request, which fills the struct; parameter then looks
 * values up in it. Nothing here percent-decodes.
 */
#include "request_head.h"

#include <QTcpSocket>

#include <memory>

QByteArray request_head::parameter(const QByteArray &name) const
{
    // Runs to the end of the list, so q=Oslo&q=Manaus yields Manaus.
    QByteArray found;
    for (const auto &[key, value] : query) {
        if (key == name) {
            found = value;
        }
    }
    return found;
}

bool parse_request(const QByteArray &raw, request_head &request)
{
    request.raw = raw;
    request.line = raw.left(raw.indexOf("\r\n"));
    const QList<QByteArray> words = request.line.split(' ');
    if (words.size() != 3 || !words[2].startsWith("HTTP/")) {
        return false;
    }
    const QByteArray target = words[1];
    const qsizetype question = target.indexOf('?');
    request.path = target.left(question);
    request.query.clear();
    if (question < 0) {
        return true;
    }
    for (const QByteArray &pair : target.mid(question + 1).split('&')) {
        const qsizetype equals = pair.indexOf('=');
        request.query.append({pair.left(equals), equals < 0 ? QByteArray() : pair.mid(equals + 1)});
    }
    return true;
}

void read_request_head(QTcpSocket *socket, std::function<void(const request_head &)> done)
{
    constexpr qsizetype head_limit = 64 * 1024;
    // Shared, so that a head arriving in pieces keeps its earlier bytes after this function has
    // returned.
    auto pending = std::make_shared<QByteArray>();
    QObject::connect(socket, &QTcpSocket::readyRead, socket, [socket, pending, done] {
        *pending += socket->readAll();
        const qsizetype end = pending->indexOf("\r\n\r\n");
        if (end < 0) {
            if (pending->size() > head_limit) {
                socket->abort();
            }
            return;
        }
        // Bytes that come later must not run this again, or done would be called twice.
        QObject::disconnect(socket, &QTcpSocket::readyRead, socket, nullptr);
        request_head request;
        // end + 2 keeps the last header's own \r\n and drops the blank line.
        if (!parse_request(pending->left(end + 2), request)) {
            socket->abort();
            return;
        }
        done(request);
    });
}
