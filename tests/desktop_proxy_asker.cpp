// desktop_proxy_asker HELPER: asks HELPER for the desktop's proxy and waits a minute for it, as
// a lookup would, for tst_desktop_proxy to kill meanwhile.

#include "desktop_proxy.h"
#include "request.h"

#include <QCoreApplication>

#include <cstdio>

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    if (argc != 2) {
        std::fputs("usage: desktop_proxy_asker HELPER\n", stderr);
        return 2;
    }
    try {
        desktop_proxy(
            QUrl(QStringLiteral("https://clima.test/")), 60'000, QString::fromLocal8Bit(argv[1]));
    } catch (const request_failure &failure) {
        std::fprintf(stderr, "%s\n", failure.what());
        return 1;
    }
    return 0;
}
