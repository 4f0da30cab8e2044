// clima-desktop-proxy ORIGIN: the desktop's proxy for ORIGIN ("https://host:port"), as Qt
// finds it (through libproxy where Qt is built with it), on one line of standard output as
// curl takes it: "http://[user:password@]host:port", "socks5h://host:port", or nothing for a
// direct connection. Asked by the program in a process of its own, which it kills when the
// answer takes too long.

#include <QCoreApplication>
#include <QNetworkProxyFactory>
#include <QUrl>

#include <cstdio>

namespace {

QByteArray curl_proxy(const QNetworkProxy &proxy, const char *scheme)
{
    QUrl address;
    address.setHost(proxy.hostName());
    if (proxy.port() != 0) {
        address.setPort(proxy.port());
    }
    // Every byte of the user and the password outside the unreserved set percent-encoded, as
    // curl decodes them.
    QByteArray user_info;
    if (!proxy.user().isEmpty() || !proxy.password().isEmpty()) {
        user_info = QUrl::toPercentEncoding(proxy.user()) + ':'
            + QUrl::toPercentEncoding(proxy.password()) + '@';
    }
    return scheme + user_info + address.authority(QUrl::FullyEncoded).toUtf8();
}

// The first proxy that curl can use; a direct connection is empty.
QByteArray first_proxy(const QList<QNetworkProxy> &proxies)
{
    for (const QNetworkProxy &proxy : proxies) {
        switch (proxy.type()) {
        case QNetworkProxy::NoProxy:
        case QNetworkProxy::DefaultProxy:
            return {};
        case QNetworkProxy::HttpProxy:
        case QNetworkProxy::HttpCachingProxy:
            return curl_proxy(proxy, "http://");
        // Qt's SOCKS 5 proxy is handed the name to look up, as socks5h:// is.
        case QNetworkProxy::Socks5Proxy:
            return curl_proxy(proxy, "socks5h://");
        case QNetworkProxy::FtpCachingProxy:
            break;
        }
    }
    return {};
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    if (argc != 2) {
        std::fputs("uso: clima-desktop-proxy https://SERVIDOR:PORTA\n", stderr);
        return 2;
    }
    const QUrl origin(QString::fromUtf8(argv[1]), QUrl::StrictMode);
    const QByteArray proxy
        = first_proxy(QNetworkProxyFactory::systemProxyForQuery(QNetworkProxyQuery(origin)));
    std::printf("%s\n", proxy.constData());
    return std::fflush(stdout) == 0 ? 0 : 1;
}
