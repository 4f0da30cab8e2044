// The lookup's words: the texts of request_failure's messages, the times and sizes in them, and
// the facts of a failed exchange that tell which text is meant.
#pragma once

#include <QByteArray>
#include <QJsonParseError>
#include <QString>

#include <curl/curl.h>

// A time and a size as a Brazilian reads them: "0,4 s", "1 MiB".
QString seconds(int ms);
QString size(qint64 bytes);

// What a failed transfer leaves to tell its cause by: curl's result and its info, and where the
// exchange had got to.
struct exchange_facts
{
    CURLcode code = CURLE_OK;
    long os_errno = 0; // CURLINFO_OS_ERRNO
    long connect_code = 0; // CURLINFO_HTTP_CONNECTCODE: the proxy's answer to a CONNECT
    long verify_result = 0; // CURLINFO_SSL_VERIFYRESULT: OpenSSL's X509_V_ERR code
    long proxy_error = 0; // CURLINFO_PROXY_ERROR: a SOCKS proxy's
    bool proxied = false;
    bool with_password = false; // the proxy was given a user and password
    bool in_tunnel_setup = false; // an https:// lookup through an HTTP proxy, before its tunnel
    bool head_started = false; // the service's status line came
    bool head_done = false;
    // curl's own text: read for OpenSSL's alerts, never shown, since it can hold the address and
    // with it the key.
    QByteArray error_text;
};

// How the exchange failed, in words that point at what to look at.
QString describe_failure(const exchange_facts &facts);

// What is wrong with a body that is not JSON; empty for NoError.
QString json_fault(QJsonParseError::ParseError error);
