// What went wrong in a lookup, in words: the texts of request_failure's messages.
#pragma once

#include <QJsonParseError>
#include <QList>
#include <QNetworkReply>
#include <QSslError>
#include <QString>

class QNetworkProxy;

// The reply's HTTP status, invalid where no head came.
QVariant http_status(const QNetworkReply &reply);

// A time and a size as a Brazilian reads them: "0,4 s", "1 MiB".
QString seconds(int ms);
QString size(qint64 bytes);

// How the exchange of reply failed, by Qt's error, the certificate errors it met and whether
// it went through proxy. Never Qt's errorString(): it can hold the whole address, and with it
// the key.
QString describe_failure(const QNetworkReply &reply, const QList<QSslError> &certificate_errors,
    const QNetworkProxy &proxy, bool proxied);

// What is wrong with a body that is not JSON; empty for NoError.
QString json_fault(QJsonParseError::ParseError error);
