// The head of an HTTP request as a client sent it, read from a connection: what the sample
// service and the tests' stand-in of the service both answer.
#pragma once

#include <QByteArray>
#include <QList>

#include <functional>
#include <utility>

class QTcpSocket;

struct request_head
{
    QByteArray raw; // the request line and the headers, each line ending in \r\n
    QByteArray line; // for example "GET /data/2.5/weather?q=Lisboa&appid=... HTTP/1.1"
    QByteArray path;
    QList<std::pair<QByteArray, QByteArray>> query; // as sent, still percent-encoded

    // The value of the last parameter of that name, still percent-encoded; empty if none.
    QByteArray parameter(const QByteArray &name) const;
};

// Splits "GET /path?a=1&b=2 HTTP/1.1" and the headers after it. Returns false if the request
// line is not of that shape.
bool parse_request(const QByteArray &raw, request_head &request);

// Reads the head of the one request a connection carries and calls done with it, once. A head
// past 64 KiB, or one whose request line is not of that shape, aborts the connection instead.
void read_request_head(QTcpSocket *socket, std::function<void(const request_head &)> done);
