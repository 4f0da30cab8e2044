#include "proxy.h"

#include "settings.h"

#include <curl/curl.h>

#include <array>
#include <memory>

#include <arpa/inet.h>

namespace {

// A variable as curl reads it (curl_getenv): an empty value is no value.
std::pair<QByteArray, QString> read_variable(std::initializer_list<const char *> names)
{
    for (const char *name : names) {
        const QByteArray value = qgetenv(name);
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

using url_handle = std::unique_ptr<CURLU, decltype(&curl_url_cleanup)>;

QString part(CURLU *url, CURLUPart which, unsigned flags = 0)
{
    char *text = nullptr;
    if (curl_url_get(url, which, &text, flags) != CURLUE_OK) {
        return {};
    }
    const QString value = QString::fromUtf8(text);
    curl_free(text);
    return value;
}

// The scheme of a proxy as curl reads it: without one, http://.
QString scheme_of(const QByteArray &proxy)
{
    const qsizetype end = proxy.indexOf("://");
    return end < 0 ? QStringLiteral("http") : QString::fromLatin1(proxy.left(end)).toLower();
}

std::optional<named_proxy> read_variable_proxy(std::initializer_list<const char *> names)
{
    const auto [value, variable] = read_variable(names);
    if (value.isEmpty()) {
        return std::nullopt;
    }
    // curl takes an https:// proxy too; the program keeps to a proxy reached in the clear,
    // whose tunnel to the service is TLS all the same.
    if (scheme_of(value) == u"https") {
        refuse(variable,
            QStringLiteral("pede um proxy https://, com TLS até o proxy, que o programa não "
                           "sabe usar: escreva http:// (o túnel até o serviço continua cifrado)"));
    }
    const std::optional<named_proxy> proxy = read_proxy(value);
    if (!proxy) {
        refuse(variable,
            QStringLiteral("não é http:// ou socks5:// seguido de um servidor e, se preciso, "
                           "uma porta"));
    }
    return proxy;
}

// An address as its bytes, and how many there are (4 or 16); 0 for a name.
int address_bytes(const QString &text, std::array<unsigned char, 16> &bytes)
{
    const QByteArray written = text.toLatin1();
    if (inet_pton(AF_INET, written.constData(), bytes.data()) == 1) {
        return 4;
    }
    return inet_pton(AF_INET6, written.constData(), bytes.data()) == 1 ? 16 : 0;
}

// Whether address (of length bytes) lies in network, written as ADDRESS/BITS.
bool in_network(const std::array<unsigned char, 16> &address, int length, const QString &network)
{
    const qsizetype slash = network.indexOf(u'/');
    std::array<unsigned char, 16> base {};
    bool number = false;
    const int bits = network.mid(slash + 1).toInt(&number);
    if (!number || address_bytes(network.left(slash), base) != length || bits < 0
        || bits > 8 * length) {
        return false;
    }
    for (int bit = 0; bit < bits; ++bit) {
        const int mask = 0x80 >> (bit % 8);
        if ((address[bit / 8] & mask) != (base[bit / 8] & mask)) {
            return false;
        }
    }
    return true;
}

bool exempt(const QString &host, const QStringList &no_proxy)
{
    QString name = host.toLower();
    std::array<unsigned char, 16> address {};
    const int length = address_bytes(name, address);
    for (const QString &entry : no_proxy) {
        if (entry == u"*" || name == entry || name.endsWith(u'.' + entry)) {
            return true;
        }
        if (length != 0 && entry.contains(u'/') && in_network(address, length, entry)) {
            return true;
        }
    }
    return false;
}

} // namespace

std::optional<named_proxy> read_proxy(const QByteArray &proxy)
{
    const QString scheme = scheme_of(proxy);
    const bool socks = scheme == u"socks5" || scheme == u"socks5h";
    if (scheme != u"http" && !socks) {
        return std::nullopt;
    }
    const url_handle url(curl_url(), &curl_url_cleanup);
    const QByteArray written = proxy.contains("://") ? proxy : "http://" + proxy;
    if (!url || curl_url_set(url.get(), CURLUPART_URL, written.constData(), CURLU_NON_SUPPORT_SCHEME)
            != CURLUE_OK) {
        return std::nullopt;
    }
    const QString path = part(url.get(), CURLUPART_PATH);
    named_proxy named {socks, part(url.get(), CURLUPART_HOST),
        part(url.get(), CURLUPART_PORT).toInt(), part(url.get(), CURLUPART_USER, CURLU_URLDECODE),
        part(url.get(), CURLUPART_PASSWORD, CURLU_URLDECODE)};
    if (named.host.isEmpty() || (!path.isEmpty() && path != u"/")
        || !part(url.get(), CURLUPART_QUERY).isEmpty()
        || !part(url.get(), CURLUPART_FRAGMENT).isEmpty()) {
        return std::nullopt;
    }
    if (part(url.get(), CURLUPART_PORT).isEmpty()) {
        named.port = 1080;
    } else if (named.port < 1 || named.port > 65535) {
        return std::nullopt;
    }
    // [::1] as curl gives the host: ::1.
    if (named.host.startsWith(u'[') && named.host.endsWith(u']')) {
        named.host = named.host.mid(1, named.host.size() - 2);
    }
    return named;
}

proxy_settings read_proxy_settings()
{
    proxy_settings proxies {read_variable_proxy({"http_proxy", "all_proxy", "ALL_PROXY"}),
        read_variable_proxy({"https_proxy", "HTTPS_PROXY", "all_proxy", "ALL_PROXY"}), {}};
    const QString listed = QString::fromUtf8(read_variable({"no_proxy", "NO_PROXY"}).first);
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

proxy_route proxy_for(const QUrl &link, const proxy_settings &proxies)
{
    if (exempt(link.host(), proxies.no_proxy)) {
        return {};
    }
    const std::optional<named_proxy> &named
        = link.scheme() == u"https" ? proxies.https : proxies.http;
    if (named) {
        return {proxy_route::way::named, *named};
    }
    // Each scheme takes its own variable or goes straight to the service; only where the
    // environment names no proxy at all do the desktop's settings apply.
    if (proxies.http || proxies.https) {
        return {};
    }
    return {proxy_route::way::desktop, {}};
}
