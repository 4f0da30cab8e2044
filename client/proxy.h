#pragma once

#include <QString>
#include <QStringList>
#include <QUrl>

#include <optional>

// A proxy as a variable names it: http:// or socks5:// (socks5h://), a host and a port (1080
// where none is written, as curl takes it), and the user and password, decoded.
struct named_proxy
{
    bool socks = false;
    QString host;
    int port = 1080;
    QString user, password;
};

// The proxy variables as libcurl reads them, which routes the lookup itself: for http://,
// http_proxy (lower case only); for https://, https_proxy, or HTTPS_PROXY where it is not set;
// for either, all_proxy or ALL_PROXY where its own is not set. no_proxy (or NO_PROXY) lists the
// hosts that go straight to the service: lower case, without a leading dot; "*" for every host.
struct proxy_settings
{
    std::optional<named_proxy> http, https;
    QStringList no_proxy;
};

// Throws settings_error, naming the variable, for a proxy that curl cannot use as written: a
// proxy must not be silently bypassed.
proxy_settings read_proxy_settings();

// How a lookup of link goes: straight to the service, through the proxy the environment
// names, or, where the environment names no proxy at all, as the desktop's settings say.
struct proxy_route
{
    enum class way { straight, named, desktop } how = way::straight;
    named_proxy proxy; // where named
};
proxy_route proxy_for(const QUrl &link, const proxy_settings &proxies);

// A proxy as CURLOPT_PROXY takes it ("http://[user:password@]host:port"), read as curl reads
// it; nullopt for one curl cannot use, or where proxy is empty.
std::optional<named_proxy> read_proxy(const QByteArray &proxy);
