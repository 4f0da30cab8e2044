#pragma once

#include <QNetworkProxy>
#include <QStringList>
#include <QUrl>

#include <optional>

// The proxies that the environment names, read as curl reads them: http_proxy for http://,
// https_proxy for https:// (each also in upper case, the lower case first), and no_proxy's
// hosts, which go straight to the service.
struct proxy_settings
{
    std::optional<QNetworkProxy> http, https; // none: Qt's own (the desktop's) configuration
    QStringList no_proxy; // lower case, without a leading dot; "*" for every host
};

// Throws settings_error, naming the variable, for a proxy the program cannot use as written: a
// proxy must not be silently bypassed.
proxy_settings read_proxy_settings();

// The proxy that a request to link goes through: DefaultProxy where the environment names
// none for its scheme, NoProxy where no_proxy exempts its host.
QNetworkProxy proxy_for(const QUrl &link, const proxy_settings &proxies);
