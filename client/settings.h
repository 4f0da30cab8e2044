#pragma once

#include "proxy.h"

#include <QByteArray>
#include <QString>
#include <QUrl>

#include <stdexcept>

// What the request needs to reach the service, checked and ready to be put on the wire.
struct service_settings
{
    QByteArray origin; // scheme, host and optional port, without a trailing slash
    QByteArray api_key;
    proxy_settings proxies;
    QString desktop_proxy_helper; // empty: the desktop's proxy is not asked
};

// Where a person gets a key for the service.
inline constexpr char api_keys_page[] = "https://home.openweathermap.org/api_keys";

class settings_error : public std::runtime_error
{
public:
    explicit settings_error(const QString &message, const QString &page = {})
        : std::runtime_error(message.toStdString())
        , page(page)
    { }

    QString page; // where the message sends the person to fix it, if a web page
};

// A server and, if given, its port (1 to 65535), with nothing after them but a slash: the
// service's address, or a proxy's.
bool names_a_server(const QUrl &url);

// The user's clima.conf: $XDG_CONFIG_HOME/clima/clima.conf.
QString settings_path();

// Whether a key is given, well formed or not, as load_settings reads it (a settings file that
// cannot be read counts: the program then says why). scripts/run asks it through
// clima-key-given, to run against the sample service where there is none.
bool key_is_given();

// CLIMA_API_KEY and CLIMA_SERVICE_URL win over api_key and service_url in the user's clima.conf;
// the proxies come from the environment. Throws settings_error, with a message that names the
// variable and the file to fix.
service_settings load_settings();
