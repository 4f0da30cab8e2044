// Until the desktop's own helper is built: no helper, so no desktop proxy.
#include "desktop_proxy.h"

#include "request.h"

QByteArray desktop_proxy(const QUrl &, int, const QString &helper)
{
    if (helper.isEmpty()) {
        return {};
    }
    throw request_failure("falha na consulta: a configuração de proxy do sistema não pôde ser lida");
}

QString desktop_proxy_helper()
{
    return {};
}
