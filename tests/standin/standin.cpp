/*
 * Serves scripted HTTP answers on loopback: a callback turns each request into a stand_in_answer,
 * whose kind decides how the bytes go out. listen accepts connections and hands them to serve,
 * which reads the head, asks the callback, waits out the delay and calls answer; that writes
 * directly or through drip and stream. All of it runs on the event loop, so the caller must keep
 * events going. The delay, drip and stream callbacks have the socket as context, so a client that
 * leaves early ends them.
 */
#include "standin.h"

#include <QSslServer>
#include <QTcpSocket>
#include <QTimer>

#include <memory>

namespace {

// Bounds what an endless answer queues at a time, since stream waits for one chunk to drain before
// the next.
constexpr qint64 stream_chunk = 64 * 1024;

// A code outside the list gets a filler word, as HTTP clients go by the number: 502 goes out as
// "502 Status".
QByteArray reason(int status)
{
    switch (status) {
    case 200:
        return "OK";
    case 301:
        return "Moved Permanently";
    case 302:
        return "Found";
    case 401:
        return "Unauthorized";
    case 404:
        return "Not Found";
    case 500:
        return "Internal Server Error";
    default:
        return "Status";
    }
}

// length is separate from reply.body because the two can differ: endless passes stream_bytes.
// Without a Content-Length, the client learns where the body ends only from the close.
QByteArray head(const stand_in_answer &reply, qint64 length, bool announce_length)
{
    QByteArray text
        = "HTTP/1.1 " + QByteArray::number(reply.status) + ' ' + reason(reply.status) + "\r\n";
    for (const auto &[name, value] : reply.headers) {
        text += name + ": " + value + "\r\n";
    }
    if (announce_length) {
        text += "Content-Length: " + QByteArray::number(length) + "\r\n";
    }
    return text + "Connection: close\r\n\r\n";
}

} // namespace

stand_in_service::stand_in_service(responder respond, recording keep)
    : respond(std::move(respond))
    , keep(keep)
{ }

bool stand_in_service::listen(quint16 port)
{
    // listen_tls has already put its own server here; a plain one is made only when there is none.
    if (!server) {
        server = std::make_unique<QTcpServer>();
    }
    // Emitted by a TLS server only once the handshake is done.
    QObject::connect(server.get(), &QTcpServer::pendingConnectionAvailable, server.get(), [this] {
        while (QTcpSocket *socket = server->nextPendingConnection()) {
            serve(socket);
        }
    });
    return server->listen(QHostAddress::LocalHost, port);
}

bool stand_in_service::listen_tls(const QSslConfiguration &tls)
{
    auto secure = std::make_unique<QSslServer>();
    secure->setSslConfiguration(tls);
    server = std::move(secure);
    return listen();
}

// Needs an earlier listen: server is null before it, and a port asked for as 0 is known only once
// bound.
QString stand_in_service::address() const
{
    const bool tls = qobject_cast<QSslServer *>(server.get());
    return QStringLiteral("%1://127.0.0.1:%2")
        .arg(tls ? QStringLiteral("https") : QStringLiteral("http"))
        .arg(server->serverPort());
}

void stand_in_service::serve(QTcpSocket *socket)
{
    QObject::connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
    read_request_head(socket, [this, socket](const recorded_request &request) {
        if (keep == recording::on) {
            received.append(request);
        }
        const stand_in_answer reply = respond(request);
        // A client that hangs up during the delay cancels the answer, as the timer's context is
        // deleted. A delay of 0 still goes through the event loop.
        QTimer::singleShot(
            reply.delay_ms, socket, [this, socket, reply] { answer(socket, reply); });
    });
}

void stand_in_service::answer(QTcpSocket *socket, const stand_in_answer &reply)
{
    switch (reply.how) {
    case stand_in_answer::kind::whole:
        socket->write(head(reply, reply.body.size(), true) + reply.body);
        sent += reply.body.size();
        socket->disconnectFromHost();
        break;
    case stand_in_answer::kind::cut_mid_body: {
        // The halving rounds down: a body of 5 bytes is announced as 5 and sent as 2.
        const QByteArray half = reply.body.left(reply.body.size() / 2);
        socket->write(head(reply, reply.body.size(), true) + half);
        sent += half.size();
        socket->disconnectFromHost();
        break;
    }
    case stand_in_answer::kind::silent:
        break;
    case stand_in_answer::kind::raw:
        socket->write(reply.body);
        socket->disconnectFromHost();
        break;
    case stand_in_answer::kind::raw_kept_open:
        socket->write(reply.body);
        break;
    case stand_in_answer::kind::endless:
        socket->write(head(reply, reply.stream_bytes, reply.announce_length));
        stream(socket, reply.stream_bytes);
        break;
    case stand_in_answer::kind::drip_head:
        drip(socket, head(reply, reply.body.size(), true), reply.body, reply.drip_ms);
        break;
    case stand_in_answer::kind::drip_body:
        socket->write(head(reply, reply.body.size(), true));
        drip(socket, reply.body, {}, reply.drip_ms);
        break;
    }
}

// Writes slow one byte at a time, every_ms apart, then rest at once, then closes.
void stand_in_service::drip(
    QTcpSocket *socket, const QByteArray &slow, const QByteArray &rest, int every_ms)
{
    // A child of the socket, so it can't outlive the connection. With 2 slow bytes and every_ms at
    // 50, they leave at about 50 and 100 ms, and rest at 150.
    auto *timer = new QTimer(socket);
    auto at = std::make_shared<qsizetype>(0);
    QObject::connect(timer, &QTimer::timeout, socket, [this, socket, timer, slow, rest, at] {
        if (*at < slow.size()) {
            socket->write(slow.mid((*at)++, 1));
            return;
        }
        timer->stop();
        socket->write(rest);
        sent += rest.size();
        socket->disconnectFromHost();
    });
    timer->start(every_ms);
}

// Writes the next chunk only once the last one has left, so an early close stops the stream.
void stand_in_service::stream(QTcpSocket *socket, qint64 remaining)
{
    ++streams;
    // The server as context: its own end disconnects this before its sockets go.
    QObject::connect(socket, &QObject::destroyed, server.get(), [this] { --streams; });
    // Shared because connect copies the lambda: the direct call and the later signals must count
    // down the same number.
    auto left = std::make_shared<qint64>(remaining);
    const auto next = [this, socket, left] {
        // bytesWritten may come while part of a chunk is still queued; only an empty buffer lets
        // the next one in.
        if (socket->bytesToWrite() > 0 || socket->state() != QAbstractSocket::ConnectedState) {
            return;
        }
        // 150 KiB goes as 64, 64 and 22, and the last chunk's drain comes back here to close.
        if (*left == 0) {
            socket->disconnectFromHost();
            return;
        }
        const qint64 size = std::min(*left, stream_chunk);
        socket->write(QByteArray(size, ' '));
        *left -= size;
        sent += size;
    };
    QObject::connect(socket, &QTcpSocket::bytesWritten, socket, next);
    next();
}
