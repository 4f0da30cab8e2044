#pragma once

#include <QByteArray>
#include <QString>
#include <QUrl>

// The desktop's proxy for a lookup of origin, as CURLOPT_PROXY takes it
// ("http://[user:password@]host:port", "socks5h://host:port"), or empty for a direct
// connection. Only origin's scheme, host and port are passed on, never its path or query: a
// proxy script (PAC) is code from the network. Asked of the program at helper, which is killed
// once stall_ms pass without its answer; an empty helper asks nothing and answers empty.
// Waits in a local event loop, which delivers every event. Throws request_failure.
QByteArray desktop_proxy(const QUrl &origin, int stall_ms, const QString &helper);

// clima-desktop-proxy, beside the running program.
QString desktop_proxy_helper();
