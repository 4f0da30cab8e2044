#pragma once

#include "settings.h"

#include <QJsonObject>
#include <QString>
#include <QUrl>

#include <stdexcept>

// Its message is fit for standard error: it never holds the key nor the request address.
class request_failure : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

// Throws request_failure: "falha na consulta: " and description.
[[noreturn]] void fail_lookup(const QString &description);

// The application quit (its window closed) during the lookup, which ended every event loop of
// the lookup's thread, the lookup's own among them.
class lookup_abandoned : public request_failure
{
public:
    lookup_abandoned();
};

// How long and how much one lookup may take, whatever the server does.
struct request_limits
{
    int stall_ms = 10'000; // with no byte moving
    int deadline_ms = 30'000; // for the whole exchange, redirects included
    qint64 body_bytes = 1024 * 1024; // of the body as decoded
};

// One GET of the current weather for cidade, with the settings of load_settings().
// Waits in a local event loop, which delivers every event: a caller with a window holds back
// the input that must wait. Throws request_failure: lookup_abandoned where the application quit.
QJsonObject fetch_weather(const QString &cidade);
QJsonObject fetch_weather(
    const QString &cidade, const service_settings &settings, const request_limits &limits = {});

// The request address: q is every UTF-8 byte of cidade outside RFC 3986's unreserved set
// percent-encoded, then appid.
QUrl weather_link(const QString &cidade, const service_settings &settings);

// The body must be a JSON object. Throws request_failure, naming the answer's HTTP status
// where it is an error's (400 on) and the body is not JSON.
QJsonObject decode_answer(const QByteArray &body, int status);
