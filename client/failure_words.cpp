// What went wrong in a lookup, in words that point at what to look at: the messages of
// request_failure, in Portuguese, as a Brazilian reads them.
#include "failure_words.h"

#include <QCoreApplication>
#include <QLocale>
#include <QNetworkProxy>
#include <QSslCertificate>
#include <QSslKey>

namespace {

// OpenSSL's own refusals at its default security level, which Qt gives no code of their own
// (UnspecifiedError): an RSA or DSA key shorter than 2048 bits, and a SHA-1 signature.
QString describe_weak(const QSslCertificate &certificate)
{
    const QSslKey key = certificate.publicKey();
    if ((key.algorithm() == QSsl::Rsa || key.algorithm() == QSsl::Dsa) && key.length() < 2048) {
        return QStringLiteral("o certificado TLS do serviço tem uma chave de %1 bits, curta demais")
            .arg(key.length());
    }
    // OpenSSL's own text of the certificate names its signature: sha1WithRSAEncryption,
    // ecdsa-with-SHA1.
    const QString text = certificate.toText();
    if (text.contains(QStringLiteral("Signature Algorithm: sha1With"))
        || text.contains(QStringLiteral("Signature Algorithm: ecdsa-with-SHA1\n"))) {
        return QStringLiteral("o certificado TLS do serviço é assinado com SHA-1, fraco demais");
    }
    return QStringLiteral("o certificado TLS do serviço foi recusado pelo OpenSSL");
}

// A handshake that failed with no certificate error never reached a certificate: the other
// end refused the handshake (OpenSSL's text names its alert), or does not speak TLS there (a
// plain HTTP port), or only a version older than 1.2.
QString describe_handshake(const QNetworkReply &reply, const QList<QSslError> &errors)
{
    if (errors.isEmpty()) {
        if (reply.errorString().contains(QStringLiteral("alert handshake failure"))) {
            return QStringLiteral("o serviço recusou a negociação TLS: pede um certificado do "
                                  "cliente, ou não tem nada em comum com o programa");
        }
        return QStringLiteral("o serviço não fala TLS 1.2 ou mais novo nesse endereço");
    }
    for (const QSslError &error : errors) {
        if (error.error() == QSslError::HostNameMismatch) {
            return QStringLiteral("o certificado TLS do serviço é de outro servidor");
        }
    }
    for (const QSslError &error : errors) {
        if (error.error() == QSslError::CertificateExpired) {
            return QStringLiteral("o certificado TLS do serviço expirou");
        }
        // Or the computer's clock is behind.
        if (error.error() == QSslError::CertificateNotYetValid) {
            return QStringLiteral("o certificado TLS do serviço ainda não vale: só vale a partir "
                                  "de uma data futura (confira o relógio do computador)");
        }
    }
    for (const QSslError &error : errors) {
        if (error.error() == QSslError::UnspecifiedError && !error.certificate().isNull()) {
            return describe_weak(error.certificate());
        }
    }
    return QStringLiteral("o certificado TLS do serviço não é de uma autoridade confiável");
}

// Qt gives the failures of a tunnel through the proxy (https://, or anything through a SOCKS
// proxy) one code; its text is all that tells a proxy that is down from one that refuses the
// service or cannot reach it, in the words of Qt's translation that the program loads (or
// English without one). The proxy rows of tst_request pin these texts.
QString describe_tunnel(const QNetworkReply &reply, const QNetworkProxy &proxy)
{
    const QString text = reply.errorString();
    const auto is = [&text](const char *context, const char *english) {
        return text == QCoreApplication::translate(context, english);
    };
    // An HTTP proxy's, and a SOCKS proxy's.
    if (is("QHttpSocketEngine", "Proxy connection refused")
        || is("QSocks5SocketEngine", "Connection to proxy refused")) {
        return QStringLiteral("o proxy recusou a conexão");
    }
    if (is("QHttpSocketEngine", "Proxy denied connection")) {
        return QStringLiteral("o proxy recusou a conexão com o serviço");
    }
    // A proxy that refuses a password with 401 rather than 407 (tinyproxy) is one more of them.
    if (!proxy.user().isEmpty()) {
        return QStringLiteral("o proxy falhou ao se conectar ao serviço, ou recusou o usuário e "
                              "a senha");
    }
    return QStringLiteral("o proxy falhou ao se conectar ao serviço");
}

} // namespace

QVariant http_status(const QNetworkReply &reply)
{
    return reply.attribute(QNetworkRequest::HttpStatusCodeAttribute);
}

// Numbers in the messages as a Brazilian reads them: 0,4 s.
QString seconds(int ms)
{
    return QLocale(QLocale::Portuguese, QLocale::Brazil).toString(ms / 1000.0, 'g', 6)
        + QStringLiteral(" s");
}

QString size(qint64 bytes)
{
    return QLocale(QLocale::Portuguese, QLocale::Brazil)
        .formattedDataSize(bytes, 0, QLocale::DataSizeIecFormat);
}

// How the exchange went wrong, in words that point at what to look at. Never Qt's
// errorString(): it can hold the whole address, and with it the key.
QString describe_failure(const QNetworkReply &reply, const QList<QSslError> &certificate_errors,
    const QNetworkProxy &proxy, bool proxied)
{
    const bool tunnelled = proxied
        && (reply.url().scheme() == u"https" || proxy.type() == QNetworkProxy::Socks5Proxy);
    switch (reply.error()) {
    case QNetworkReply::HostNotFoundError:
        // Qt looks up only the proxy's name, which fails as ProxyNotFoundError: through a
        // tunnel, this is the proxy's answer (a CONNECT answered 404) that it found no server
        // of that name.
        return tunnelled ? QStringLiteral("o proxy não encontrou o servidor do serviço")
                         : QStringLiteral("o nome do servidor do serviço não foi encontrado");
    case QNetworkReply::SslHandshakeFailedError:
        return describe_handshake(reply, certificate_errors);
    case QNetworkReply::TooManyRedirectsError:
        return QStringLiteral("o serviço redirecionou a consulta vezes demais");
    case QNetworkReply::InsecureRedirectError:
        return QStringLiteral("o serviço redirecionou para outra origem");
    case QNetworkReply::ProtocolUnknownError:
        // The service's own address is http:// or https://: what Qt cannot follow is a
        // redirect's, to file: or data:, or a redirect without an address.
        if (!reply.hasRawHeader("Location")) {
            return QStringLiteral("o serviço redirecionou a consulta sem dizer para onde");
        }
        return QStringLiteral("o serviço redirecionou para um endereço que não é http:// nem "
                              "https://");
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
        // The user and password go with the first request: asked again, the proxy refused them.
        return proxy.user().isEmpty() ? QStringLiteral("o proxy pede autenticação")
                                      : QStringLiteral("o proxy recusou o usuário e a senha");
    case QNetworkReply::UnknownProxyError:
        return QStringLiteral("o proxy falhou");
    default:
        break;
    }
    // The head came and the body did not, whole: a body that would not inflate, or one cut
    // off by a closed connection.
    if (http_status(reply).isValid()) {
        if (reply.error() == QNetworkReply::UnknownContentError
            && !reply.rawHeader("Content-Encoding").isEmpty()) {
            return QStringLiteral("a resposta compactada do serviço está corrompida ou passa de "
                                  "%1 descompactada")
                .arg(size(reply.request().decompressedSafetyCheckThreshold()));
        }
        return QStringLiteral("o serviço interrompeu a resposta antes do fim");
    }
    switch (reply.error()) {
    case QNetworkReply::ConnectionRefusedError:
        // Through a tunnel, the proxy answered that the service refused it (a CONNECT
        // answered 503); otherwise the connection refused was the proxy's own.
        if (tunnelled) {
            return QStringLiteral("o proxy falhou ao se conectar ao serviço");
        }
        return proxied ? QStringLiteral("o proxy recusou a conexão")
                       : QStringLiteral("o serviço recusou a conexão");
    case QNetworkReply::RemoteHostClosedError:
        return proxied
            ? QStringLiteral("o proxy ou o serviço fechou a conexão antes do fim da resposta")
            : QStringLiteral("o serviço fechou a conexão antes do fim da resposta");
    case QNetworkReply::ProtocolFailure:
        return QStringLiteral("a resposta do serviço não segue o protocolo HTTP");
    default:
        break;
    }
    if (tunnelled) {
        return describe_tunnel(reply, proxy);
    }
    // TLS 1.3 asks for the client's certificate after the handshake, and OpenSSL's text is all
    // that names the alert.
    if (reply.errorString().contains(QStringLiteral("alert certificate required"))) {
        return QStringLiteral("o serviço pede um certificado do cliente, que o programa não tem");
    }
    return QStringLiteral("a troca com o serviço falhou (erro %1 do Qt)").arg(int(reply.error()));
}

// What is wrong with a body that is not JSON, in words.
QString json_fault(QJsonParseError::ParseError error)
{
    switch (error) {
    case QJsonParseError::NoError:
        return {};
    case QJsonParseError::UnterminatedObject:
        return QStringLiteral("um objeto não se fecha");
    case QJsonParseError::MissingNameSeparator:
        return QStringLiteral("falta o sinal de dois-pontos depois de um nome");
    case QJsonParseError::UnterminatedArray:
        return QStringLiteral("uma lista não se fecha");
    case QJsonParseError::MissingValueSeparator:
        return QStringLiteral("falta uma vírgula entre dois valores");
    case QJsonParseError::IllegalValue:
        return QStringLiteral("há um valor inválido");
    case QJsonParseError::TerminationByNumber:
        return QStringLiteral("o texto acaba no meio de um número");
    case QJsonParseError::IllegalNumber:
        return QStringLiteral("há um número inválido");
    case QJsonParseError::IllegalEscapeSequence:
        return QStringLiteral("há uma sequência de escape inválida");
    case QJsonParseError::IllegalUTF8String:
        return QStringLiteral("há texto que não é UTF-8 válido");
    case QJsonParseError::UnterminatedString:
        return QStringLiteral("um texto entre aspas não se fecha");
    case QJsonParseError::MissingObject:
        return QStringLiteral("falta um objeto");
    case QJsonParseError::DeepNesting:
        return QStringLiteral("há objetos ou listas dentro uns dos outros fundo demais");
    case QJsonParseError::DocumentTooLarge:
        return QStringLiteral("o documento é grande demais");
    case QJsonParseError::GarbageAtEnd:
        return QStringLiteral("há mais dados depois do fim do JSON");
    }
    return QStringLiteral("o JSON não pôde ser lido");
}
