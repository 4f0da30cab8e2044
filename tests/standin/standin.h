#pragma once

#include "request_head.h"

#include <QByteArray>
#include <QList>
#include <QSslConfiguration>
#include <QString>
#include <QTcpServer>

#include <functional>
#include <memory>
#include <utility>

// One request as it arrived on the socket.
using recorded_request = request_head;

struct stand_in_answer
{
    enum class kind {
        whole, // status line, headers and body, then the connection is closed
        cut_mid_body, // announces the whole body, sends half of it, then closes
        silent, // reads the request and never answers
        endless, // streams stream_bytes of body, as long as the client reads
        raw, // writes body as the whole answer, no status line of its own
        raw_kept_open, // as raw, and the connection kept open
        drip_head, // writes the status line and headers one byte every drip_ms, then the body
        drip_body, // writes the head at once, then the body one byte every drip_ms
    };
    kind how = kind::whole;
    int status = 200;
    QByteArray body;
    QList<std::pair<QByteArray, QByteArray>> headers {
        {"Content-Type", "application/json; charset=utf-8"}};
    qint64 stream_bytes = 0;
    bool announce_length = true; // for endless: send Content-Length
    int delay_ms = 0; // wait this long before answering
    int drip_ms = 0;
};

class stand_in_service
{
public:
    using responder = std::function<stand_in_answer(const recorded_request &)>;
    enum class recording { on, off }; // off for a service that runs for long

    explicit stand_in_service(responder respond, recording keep = recording::on);
    stand_in_service(const stand_in_service &) = delete;
    stand_in_service &operator=(const stand_in_service &) = delete;

    // Listens on 127.0.0.1; port 0 takes a free one. With a TLS configuration it answers
    // over TLS only.
    bool listen(quint16 port = 0);
    bool listen_tls(const QSslConfiguration &tls);
    QString address() const; // http://127.0.0.1:PORT, or https://
    quint16 port() const { return server->serverPort(); }
    const QList<recorded_request> &requests() const { return received; }
    qint64 body_bytes_sent() const { return sent; }
    int streams_open() const { return streams; } // endless answers still being written

private:
    void serve(QTcpSocket *socket);
    void answer(QTcpSocket *socket, const stand_in_answer &reply);
    void stream(QTcpSocket *socket, qint64 remaining);
    void drip(QTcpSocket *socket, const QByteArray &slow, const QByteArray &rest, int every_ms);

    std::unique_ptr<QTcpServer> server;
    responder respond;
    recording keep;
    QList<recorded_request> received;
    qint64 sent = 0;
    int streams = 0;
};
