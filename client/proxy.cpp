#include "proxy.h"

#include "settings.h"

#include <QHostAddress>

namespace {

// The variable's value, by its lower-case name first, and which name it was found by.
std::pair<QString, QString> read_variable(const char *lower, const char *upper)
{
    for (const char *name : {lower, upper}) {
        const QString value = qEnvironmentVariable(name).trimmed();
        if (!value.isEmpty()) {
            return {value, QString::fromLatin1(name)};
        }
    }
    return {};
}

[[noreturn]] void refuse(const QString &variable, const QString &what)
{
    throw settings_error(QStringLiteral("A variável de ambiente %1 %2. Corrija a variável ou "
                                        "apague-a para não usar proxy.")
                             .arg(variable, what));
}

// http://[user:password@]host[:port] or socks5://… ; without a scheme, http://, and without
// a port, 1080, as curl takes them.
std::optional<QNetworkProxy> read_proxy(const char *lower, const char *upper)
{
    const auto [value, variable] = read_variable(lower, upper);
    if (value.isEmpty()) {
        return std::nullopt;
    }
    const QUrl url(
        value.contains(QStringLiteral("://")) ? value : QStringLiteral("http://") + value,
        QUrl::StrictMode);
    const QString scheme = url.scheme().toLower();
    if (scheme == u"https") {
        refuse(variable,
            QStringLiteral("pede um proxy https://, com TLS até o proxy, que o programa não "
                           "sabe usar: escreva http:// (o túnel até o serviço continua cifrado)"));
    }
    const bool socks = scheme == u"socks5" || scheme == u"socks5h";
    if ((scheme != u"http" && !socks) || !names_a_server(url)) {
        refuse(variable,
            QStringLiteral("não é http:// ou socks5:// seguido de um servidor e, se preciso, "
                           "uma porta"));
    }
    const QNetworkProxy::ProxyType type
        = socks ? QNetworkProxy::Socks5Proxy : QNetworkProxy::HttpProxy;
    QNetworkProxy proxy(type, url.host(), quint16(url.port(1080)));
    proxy.setUser(url.userName(QUrl::FullyDecoded));
    proxy.setPassword(url.password(QUrl::FullyDecoded));
    // An HTTP proxy gets the password with the first request, as curl sends it (Basic): Qt sends
    // it only after a 407, and a proxy that closes the connection on its 407 never sees it.
    if (!socks && !proxy.user().isEmpty()) {
        proxy.setRawHeader("Proxy-Authorization",
            "Basic " + (proxy.user() + u':' + proxy.password()).toUtf8().toBase64());
    }
    return proxy;
}

bool exempt(const QString &host, const QStringList &no_proxy)
{
    const QString name = host.toLower();
    const QHostAddress address(name);
    for (const QString &entry : no_proxy) {
        if (entry == u"*" || name == entry || name.endsWith(u'.' + entry)) {
            return true;
        }
        if (!address.isNull() && entry.contains(u'/')
            && address.isInSubnet(QHostAddress::parseSubnet(entry))) {
            return true;
        }
    }
    return false;
}

} // namespace

proxy_settings read_proxy_settings()
{
    proxy_settings proxies {
        read_proxy("http_proxy", "HTTP_PROXY"), read_proxy("https_proxy", "HTTPS_PROXY"), {}};
    const QString listed = read_variable("no_proxy", "NO_PROXY").first;
    for (QString entry : listed.split(u',', Qt::SkipEmptyParts)) {
        entry = entry.trimmed().toLower();
        // .example.org and example.org alike: the name and every name below it.
        while (entry.startsWith(u'.')) {
            entry.remove(0, 1);
        }
        // [::1] as QUrl gives the host: ::1.
        if (entry.startsWith(u'[') && entry.endsWith(u']')) {
            entry = entry.mid(1, entry.size() - 2);
        }
        if (!entry.isEmpty()) {
            proxies.no_proxy.append(entry);
        }
    }
    return proxies;
}

QNetworkProxy proxy_for(const QUrl &link, const proxy_settings &proxies)
{
    const std::optional<QNetworkProxy> &named
        = link.scheme() == u"https" ? proxies.https : proxies.http;
    if (exempt(link.host(), proxies.no_proxy)) {
        return QNetworkProxy(QNetworkProxy::NoProxy);
    }
    if (named) {
        return *named;
    }
    // As curl has it, each scheme takes its own variable or goes straight to the service (Qt's
    // own reading of the environment would send an https:// lookup through http_proxy); only
    // where the environment names no proxy at all do the desktop's settings apply.
    return QNetworkProxy(proxies.http || proxies.https ? QNetworkProxy::NoProxy
                                                       : QNetworkProxy::DefaultProxy);
}
