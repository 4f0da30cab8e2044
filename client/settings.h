#pragma once

#include <QByteArray>

#include <stdexcept>

// What the request needs to reach the service, checked and ready to be put on the wire.
struct service_settings
{
    QByteArray origin; // scheme, host and optional port, without a trailing slash
    QByteArray api_key;
};

class settings_error : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

// CLIMA_API_KEY and CLIMA_SERVICE_URL win over api_key and service_url in the user's clima.conf.
// Throws settings_error, with a message that names the variable and the file to fix.
service_settings load_settings();
