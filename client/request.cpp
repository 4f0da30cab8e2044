#include "request.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QJsonDocument>
#include <QNetworkAccessManager>
#include <QNetworkProxyFactory>
#include <QNetworkReply>
#include <QPointer>

#include <memory>

namespace {

constexpr qint64 body_limit = 1024 * 1024;
constexpr int stall_limit_ms = 10'000;
constexpr qint64 read_chunk = 64 * 1024;

// One manager for the whole run keeps its network thread and proxy set-up; cookies are off
// per request, so nothing of one answer reaches the next request.
QNetworkAccessManager &manager()
{
    static QPointer<QNetworkAccessManager> shared;
    if (!shared) {
        QNetworkProxyFactory::setUseSystemConfiguration(true);
        shared = new QNetworkAccessManager(QCoreApplication::instance());
    }
    return *shared;
}

QNetworkRequest weather_request(const QUrl &link)
{
    QNetworkRequest request(link);
    request.setAttribute(
        QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::SameOriginRedirectPolicy);
    request.setAttribute(QNetworkRequest::CookieLoadControlAttribute, QNetworkRequest::Manual);
    request.setAttribute(QNetworkRequest::CookieSaveControlAttribute, QNetworkRequest::Manual);
    request.setTransferTimeout(stall_limit_ms);
    return request;
}

// An HTTP error status still carries the service's answer; only the transport can fail.
// Qt turns 4xx and 5xx statuses into content, server and (for 400 and 418) protocol errors.
bool carries_answer(const QNetworkReply &reply)
{
    const QNetworkReply::NetworkError error = reply.error();
    if (error == QNetworkReply::NoError) {
        return true;
    }
    if (!reply.attribute(QNetworkRequest::HttpStatusCodeAttribute).isValid()) {
        return false;
    }
    const bool content_error = error >= QNetworkReply::ContentAccessDenied
        && error <= QNetworkReply::UnknownContentError;
    const bool server_error
        = error >= QNetworkReply::InternalServerError && error <= QNetworkReply::UnknownServerError;
    return content_error || server_error || error == QNetworkReply::ProtocolInvalidOperationError;
}

// Qt's own errorString() can hold the whole address, and with it the key.
QString describe(QNetworkReply::NetworkError error)
{
    switch (error) {
    case QNetworkReply::ConnectionRefusedError:
        return QStringLiteral("o serviço recusou a conexão");
    case QNetworkReply::RemoteHostClosedError:
        return QStringLiteral("o serviço fechou a conexão antes do fim da resposta");
    case QNetworkReply::HostNotFoundError:
        return QStringLiteral("o nome do servidor do serviço não foi encontrado");
    case QNetworkReply::TimeoutError:
    case QNetworkReply::OperationCanceledError:
        return QStringLiteral("o serviço ficou %1 segundos sem responder")
            .arg(stall_limit_ms / 1000);
    case QNetworkReply::SslHandshakeFailedError:
        return QStringLiteral("o certificado TLS do serviço não foi aceito");
    case QNetworkReply::TooManyRedirectsError:
    case QNetworkReply::InsecureRedirectError:
        return QStringLiteral("o serviço redirecionou para outra origem");
    case QNetworkReply::TemporaryNetworkFailureError:
    case QNetworkReply::NetworkSessionFailedError:
        return QStringLiteral("a rede não está disponível");
    default:
        break;
    }
    if (error >= QNetworkReply::ProxyConnectionRefusedError
        && error <= QNetworkReply::UnknownProxyError) {
        return QStringLiteral("o proxy falhou (erro %1 do Qt)").arg(int(error));
    }
    return QStringLiteral("a troca com o serviço falhou (erro %1 do Qt)").arg(int(error));
}

[[noreturn]] void fail(const QString &description)
{
    throw request_failure(QStringLiteral("falha na consulta: %1").arg(description).toStdString());
}

// Reads the body as it comes, so that an answer over the limit is cut off, never held whole.
QByteArray receive(QNetworkReply &reply)
{
    QByteArray body;
    bool too_large = false;
    const auto refuse = [&] {
        too_large = true;
        reply.abort();
    };
    const auto take = [&] {
        body += reply.readAll();
        if (body.size() > body_limit) {
            refuse();
        }
    };
    QObject::connect(&reply, &QNetworkReply::metaDataChanged, [&] {
        if (reply.header(QNetworkRequest::ContentLengthHeader).toLongLong() > body_limit) {
            refuse();
        }
    });
    QObject::connect(&reply, &QNetworkReply::readyRead, take);

    QEventLoop loop;
    QObject::connect(&reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    if (!reply.isFinished()) {
        loop.exec(QEventLoop::ExcludeUserInputEvents);
    }
    const auto refuse_if_too_large = [&] {
        if (too_large) {
            fail(QStringLiteral("a resposta passa de %1 MiB").arg(body_limit / (1024 * 1024)));
        }
    };
    refuse_if_too_large();
    // The application quitting ends every event loop, this one too.
    if (!reply.isFinished()) {
        reply.abort();
        fail(QStringLiteral("o programa foi encerrado durante a consulta"));
    }
    if (!carries_answer(reply)) {
        fail(describe(reply.error()));
    }
    take();
    refuse_if_too_large();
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

QJsonObject fetch_weather(const QString &cidade, const service_settings &settings)
{
    const std::unique_ptr<QNetworkReply> reply(
        manager().get(weather_request(weather_link(cidade, settings))));
    reply->setReadBufferSize(read_chunk);
    return decode_answer(receive(*reply));
}

QJsonObject fetch_weather(const QString &cidade)
{
    try {
        return fetch_weather(cidade, load_settings());
    } catch (const settings_error &error) {
        throw request_failure(error.what());
    }
}
