#include "request.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QJsonDocument>
#include <QLocale>
#include <QNetworkAccessManager>
#include <QNetworkProxyFactory>
#include <QNetworkReply>
#include <QPointer>
#include <QSslError>
#include <QTimer>

#include <memory>

namespace {

constexpr qint64 read_chunk = 64 * 1024;

// One manager for the whole run keeps its network thread; cookies are off per request, so
// nothing of one answer reaches the next request.
QPointer<QNetworkAccessManager> shared_manager;

QNetworkAccessManager &manager()
{
    if (!shared_manager) {
        shared_manager = new QNetworkAccessManager(QCoreApplication::instance());
        // Gone before the application's own teardown: its network thread, ending later, would
        // close its TLS connections without a TLS back-end, and Qt would say so.
        qAddPostRoutine([] { delete shared_manager; });
    }
    return *shared_manager;
}

QNetworkRequest weather_request(const QUrl &link, const request_limits &limits)
{
    QNetworkRequest request(link);
    request.setAttribute(
        QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::SameOriginRedirectPolicy);
    request.setAttribute(QNetworkRequest::CookieLoadControlAttribute, QNetworkRequest::Manual);
    request.setAttribute(QNetworkRequest::CookieSaveControlAttribute, QNetworkRequest::Manual);
    request.setTransferTimeout(limits.stall_ms);
    // Past the body limit, Qt stops inflating a body at the ratios only a compression bomb
    // has, before it holds the whole of it; below that ratio the limit is checked here.
    // Qt reports a bomb as it does a corrupted body.
    request.setDecompressedSafetyCheckThreshold(limits.body_bytes);
    return request;
}

// The error Qt gives an HTTP error status (QNetworkReplyHttpImpl does this mapping).
QNetworkReply::NetworkError status_error(int status)
{
    switch (status) {
    case 400:
    case 418:
        return QNetworkReply::ProtocolInvalidOperationError;
    case 401:
        return QNetworkReply::AuthenticationRequiredError;
    case 403:
        return QNetworkReply::ContentAccessDenied;
    case 404:
        return QNetworkReply::ContentNotFoundError;
    case 405:
        return QNetworkReply::ContentOperationNotPermittedError;
    case 407:
        return QNetworkReply::ProxyAuthenticationRequiredError;
    case 409:
        return QNetworkReply::ContentConflictError;
    case 410:
        return QNetworkReply::ContentGoneError;
    case 500:
        return QNetworkReply::InternalServerError;
    case 501:
        return QNetworkReply::OperationNotImplementedError;
    case 503:
        return QNetworkReply::ServiceUnavailableError;
    default:
        return status > 500 ? QNetworkReply::UnknownServerError
                            : QNetworkReply::UnknownContentError;
    }
}

// An HTTP error status still carries the service's answer; any other error is the exchange's
// own, a body that failed to decode after a 200 among them.
bool carries_answer(const QNetworkReply &reply)
{
    if (reply.error() == QNetworkReply::NoError) {
        return true;
    }
    const QVariant status = reply.attribute(QNetworkRequest::HttpStatusCodeAttribute);
    return status.isValid() && status.toInt() >= 400
        && reply.error() == status_error(status.toInt());
}

bool through_proxy(const QUrl &link)
{
    const QList<QNetworkProxy> proxies
        = QNetworkProxyFactory::proxyForQuery(QNetworkProxyQuery(link));
    return !proxies.isEmpty() && proxies.first().type() != QNetworkProxy::NoProxy;
}

// Numbers in the messages as a Brazilian reads them: 0,4 segundo.
QString brazilian(double number)
{
    return QLocale(QLocale::Portuguese, QLocale::Brazil).toString(number, 'g', 6);
}

QString duration(int ms)
{
    const double seconds = ms / 1000.0;
    return brazilian(seconds)
        + (seconds < 2 ? QStringLiteral(" segundo") : QStringLiteral(" segundos"));
}

QString size(qint64 bytes)
{
    if (bytes % (1024 * 1024) == 0) {
        return QStringLiteral("%1 MiB").arg(bytes / (1024 * 1024));
    }
    return brazilian(bytes / 1024.0) + QStringLiteral(" KiB");
}

[[noreturn]] void fail(const QString &description)
{
    throw request_failure(QStringLiteral("falha na consulta: %1").arg(description).toStdString());
}

QString describe_certificate(const QList<QSslError> &errors)
{
    for (const QSslError &error : errors) {
        if (error.error() == QSslError::HostNameMismatch) {
            return QStringLiteral("o certificado TLS do serviço é de outro servidor");
        }
    }
    for (const QSslError &error : errors) {
        if (error.error() == QSslError::CertificateExpired) {
            return QStringLiteral("o certificado TLS do serviço expirou");
        }
    }
    return QStringLiteral("o certificado TLS do serviço não é de uma autoridade confiável");
}

// The exchange's own failures, in words that point at what to look at. Never Qt's
// errorString(): it can hold the whole address, and with it the key.
struct exchange
{
    QNetworkReply &reply;
    const request_limits &limits;
    bool proxied;
    QList<QSslError> certificate_errors;

    QString describe() const
    {
        switch (reply.error()) {
        case QNetworkReply::ConnectionRefusedError:
            return proxied ? QStringLiteral("o proxy recusou a conexão")
                           : QStringLiteral("o serviço recusou a conexão");
        case QNetworkReply::RemoteHostClosedError:
            return proxied
                ? QStringLiteral("o proxy ou o serviço fechou a conexão antes do fim da resposta")
                : QStringLiteral("o serviço fechou a conexão antes do fim da resposta");
        case QNetworkReply::HostNotFoundError:
            return QStringLiteral("o nome do servidor do serviço não foi encontrado");
        case QNetworkReply::TimeoutError:
        case QNetworkReply::OperationCanceledError:
            return QStringLiteral("%1 ficou %2 sem responder")
                .arg(proxied ? QStringLiteral("o proxy ou o serviço") : QStringLiteral("o serviço"),
                    duration(limits.stall_ms));
        case QNetworkReply::SslHandshakeFailedError:
            return describe_certificate(certificate_errors);
        case QNetworkReply::TooManyRedirectsError:
            return QStringLiteral("o serviço redirecionou a consulta vezes demais");
        case QNetworkReply::InsecureRedirectError:
            return QStringLiteral("o serviço redirecionou para outra origem");
        case QNetworkReply::TemporaryNetworkFailureError:
        case QNetworkReply::NetworkSessionFailedError:
            return QStringLiteral("a rede não está disponível");
        case QNetworkReply::ProxyConnectionRefusedError:
            return QStringLiteral("o proxy recusou a conexão");
        case QNetworkReply::ProxyConnectionClosedError:
            return QStringLiteral("o proxy fechou a conexão");
        case QNetworkReply::ProxyNotFoundError:
            return QStringLiteral("o nome do servidor do proxy não foi encontrado");
        case QNetworkReply::ProxyTimeoutError:
            return QStringLiteral("o proxy demorou demais para responder");
        case QNetworkReply::ProxyAuthenticationRequiredError:
            return QStringLiteral("o proxy pede autenticação");
        case QNetworkReply::UnknownProxyError:
            return QStringLiteral("o proxy falhou");
        case QNetworkReply::ProtocolFailure:
            return QStringLiteral("a resposta do serviço não segue o protocolo HTTP");
        default:
            break;
        }
        if (reply.attribute(QNetworkRequest::HttpStatusCodeAttribute).isValid()) {
            return QStringLiteral("a resposta compactada do serviço está corrompida ou passa de "
                                  "%1 descompactada")
                .arg(size(limits.body_bytes));
        }
        if (proxied) {
            return tunnel_failure();
        }
        return QStringLiteral("a troca com o serviço falhou (erro %1 do Qt)")
            .arg(int(reply.error()));
    }

    // Qt gives the tunnel's failures one code; its English text (the program loads no Qt
    // translation) tells a proxy that is down from one that refuses the service.
    QString tunnel_failure() const
    {
        const QString text = reply.errorString();
        if (text == u"Proxy connection refused") {
            return QStringLiteral("o proxy recusou a conexão");
        }
        if (text == u"Proxy denied connection") {
            return QStringLiteral("o proxy recusou a conexão com o serviço");
        }
        return QStringLiteral("o proxy falhou ao se conectar ao serviço");
    }
};

// Reads the body as it comes, so that an answer over the limit is cut off, never held whole.
QByteArray receive(QNetworkReply &reply, const request_limits &limits, bool proxied)
{
    exchange state {reply, limits, proxied, {}};
    QByteArray body;
    enum class cut { none, too_large, too_slow } cut_off = cut::none;
    QEventLoop loop;
    const auto stop = [&](cut reason) {
        cut_off = reason;
        loop.quit();
    };
    const auto take = [&] {
        body += reply.readAll();
        if (body.size() > limits.body_bytes) {
            stop(cut::too_large);
        }
    };
    QObject::connect(&reply, &QNetworkReply::metaDataChanged, &loop, [&] {
        if (reply.header(QNetworkRequest::ContentLengthHeader).toLongLong() > limits.body_bytes) {
            stop(cut::too_large);
        }
    });
    QObject::connect(&reply, &QNetworkReply::readyRead, &loop, take);
    QObject::connect(&reply, &QNetworkReply::sslErrors, &loop,
        [&](const QList<QSslError> &errors) { state.certificate_errors = errors; });
    QObject::connect(&reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    // Qt does not always finish a reply after a failure of its own (a body that fails to
    // decode), so the run ends at the error; an HTTP error status waits for its body.
    QObject::connect(&reply, &QNetworkReply::errorOccurred, &loop, [&] {
        if (!carries_answer(reply)) {
            loop.quit();
        }
    });
    QTimer deadline;
    deadline.setSingleShot(true);
    // A coarse timer may fire 5 % early, and the message says the time was passed.
    deadline.setTimerType(Qt::PreciseTimer);
    QObject::connect(&deadline, &QTimer::timeout, &loop, [&] { stop(cut::too_slow); });
    deadline.start(limits.deadline_ms);
    if (!reply.isFinished()) {
        loop.exec(QEventLoop::ExcludeUserInputEvents);
    }
    // The reply is left as it is: deleting it ends the transfer, and aborting a reply that
    // has failed already makes Qt complain on standard error.
    const auto fail_if_cut_off = [&] {
        if (cut_off == cut::too_large) {
            fail(QStringLiteral("a resposta passa de %1").arg(size(limits.body_bytes)));
        }
        if (cut_off == cut::too_slow) {
            fail(QStringLiteral("o serviço levou mais de %1 para responder")
                     .arg(duration(limits.deadline_ms)));
        }
    };
    fail_if_cut_off();
    if (!carries_answer(reply)) {
        fail(state.describe());
    }
    // The application quitting ends every event loop, this one too.
    if (!reply.isFinished()) {
        fail(QStringLiteral("o programa foi encerrado durante a consulta"));
    }
    take();
    fail_if_cut_off();
    return body;
}

} // namespace

QUrl weather_link(const QString &cidade, const service_settings &settings)
{
    const QByteArray link = settings.origin
        + "/data/2.5/weather?q=" + QUrl::toPercentEncoding(cidade) + "&appid=" + settings.api_key;
    return QUrl::fromEncoded(link, QUrl::StrictMode);
}

QJsonObject decode_answer(const QByteArray &body)
{
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(body, &error);
    if (error.error != QJsonParseError::NoError) {
        fail(QStringLiteral("a resposta do serviço não é JSON (%1)").arg(error.errorString()));
    }
    if (!document.isObject()) {
        fail(QStringLiteral("a resposta do serviço não é um objeto JSON"));
    }
    return document.object();
}

QJsonObject fetch_weather(
    const QString &cidade, const service_settings &settings, const request_limits &limits)
{
    const QUrl link = weather_link(cidade, settings);
    const std::unique_ptr<QNetworkReply> reply(manager().get(weather_request(link, limits)));
    reply->setReadBufferSize(read_chunk);
    return decode_answer(receive(*reply, limits, through_proxy(link)));
}

QJsonObject fetch_weather(const QString &cidade)
{
    try {
        return fetch_weather(cidade, load_settings());
    } catch (const settings_error &error) {
        throw request_failure(error.what());
    }
}
