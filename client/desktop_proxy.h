#pragma once
#include <QByteArray>
#include <QString>
#include <QUrl>
// The desktop's proxy for a lookup of origin: scheme, host and port only are passed on, never a
// path or a query. As CURLOPT_PROXY takes it ("http://[user:password@]host:port",
// "socks5h://host:port"), or empty for a direct connection. Asked of the program at helper,
// which is killed once stall_ms pass without an answer. Throws request_failure.
QByteArray desktop_proxy(const QUrl &origin, int stall_ms, const QString &helper);
// clima-desktop-proxy, beside the running program.
QString desktop_proxy_helper();
