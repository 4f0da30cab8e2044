#include "request.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QJsonDocument>
#include <QLocale>
#include <QLoggingCategory>
#include <QNetworkAccessManager>
#include <QNetworkProxyFactory>
#include <QNetworkReply>
#include <QPointer>
#include <QSslCertificate>
#include <QSslError>
#include <QSslKey>
#include <QThread>
#include <QTimer>

#include <memory>
#include <string_view>

namespace {

constexpr qint64 read_chunk = 64 * 1024;

// One manager for the whole run keeps its network thread; cookies are off per request, so
// nothing of one answer reaches the next request.
QPointer<QNetworkAccessManager> shared_manager;

QNetworkAccessManager &manager()
{
    if (!shared_manager) {
        // Qt's own lines about a lookup (a redirect loop among them) would stand beside the
        // program's one line on standard error, during the lookup or after it, from the network
        // thread; they are off for the whole run. QT_LOGGING_RULES still turns them on, for
        // whoever looks into Qt itself.
        QLoggingCategory::setFilterRules(QStringLiteral("qt.network*=false"));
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
    // Past the body limit, Qt stops inflating a body at the ratios only a compression bomb
    // has, before it holds the whole of it; below that ratio the limit is checked here.
    // Qt reports a bomb as it does a corrupted body.
    request.setDecompressedSafetyCheckThreshold(limits.body_bytes);
    // HTTP/1.1 only: Qt sets no bound on an HTTP/2 answer's header blocks, and a server's flood
    // of them froze the window for minutes and took gigabytes, where HTTP/1.1's reader keeps
    // to its own limits. One GET of a small answer gains nothing from HTTP/2.
    request.setAttribute(QNetworkRequest::Http2AllowedAttribute, false);
    return request;
}

QVariant http_status(const QNetworkReply &reply)
{
    return reply.attribute(QNetworkRequest::HttpStatusCodeAttribute);
}

// An HTTP error status still carries the service's answer. Qt documents the errors it gives
// such a status as the content errors (201 to 299) and the server errors (401 to 499), and a
// 400 as an invalid operation; any other error is the exchange's own, a proxy's demand for a
// password (407) and a body that failed to come whole after a 200 among them.
bool carries_answer(const QNetworkReply &reply)
{
    const int error = reply.error();
    if (error == QNetworkReply::NoError) {
        return true;
    }
    const QVariant status = http_status(reply);
    if (!status.isValid() || status.toInt() < 400) {
        return false;
    }
    return (error >= QNetworkReply::ContentAccessDenied
               && error <= QNetworkReply::UnknownContentError)
        || (error >= QNetworkReply::InternalServerError
            && error <= QNetworkReply::UnknownServerError)
        || error == QNetworkReply::ProtocolInvalidOperationError;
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

[[noreturn]] void fail(const QString &description)
{
    throw request_failure(QStringLiteral("falha na consulta: %1").arg(description).toStdString());
}

// Where the environment names no proxy, Qt's own choice: the application's, or the desktop's.
// Qt asks the desktop's configuration and waits for it, and libproxy may look the service's
// name up (for a no_proxy of addresses) or fetch a PAC file meanwhile: asked on a thread of its
// own, so that the window goes on, and a question never answered is told at the stall. Qt is
// then given the answer, and asks nothing itself.
QNetworkProxy qt_proxy(const QUrl &link, const request_limits &limits)
{
    const auto answer = std::make_shared<QNetworkProxy>(QNetworkProxy::NoProxy);
    QThread *const asking = QThread::create([answer, link] {
        const QList<QNetworkProxy> proxies
            = QNetworkProxyFactory::proxyForQuery(QNetworkProxyQuery(link));
        if (!proxies.isEmpty()) {
            *answer = proxies.first();
        }
    });
    // A thread still asking when the lookup gives up goes on, and goes once it is answered.
    QObject::connect(asking, &QThread::finished, asking, &QObject::deleteLater);
    QEventLoop loop;
    // Neither end: the application is quitting, which ends every event loop.
    enum class end { none, answered, stalled } ended = end::none;
    QObject::connect(asking, &QThread::finished, &loop, [&] {
        ended = end::answered;
        loop.quit();
    });
    QTimer::singleShot(limits.stall_ms, Qt::PreciseTimer, &loop, [&] {
        ended = end::stalled;
        loop.quit();
    });
    asking->start();
    loop.exec();
    if (ended == end::none) {
        fail(QStringLiteral("o programa foi encerrado durante a consulta"));
    }
    if (ended == end::stalled) {
        fail(QStringLiteral("a configuração de proxy do sistema ficou %1 sem responder")
                 .arg(seconds(limits.stall_ms)));
    }
    return *answer;
}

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
// proxy) one code; its English text (the program loads no Qt translation) is all that tells a
// proxy that is down from one that refuses the service or cannot reach it. The proxy rows of
// tst_request pin these texts.
QString describe_tunnel(const QNetworkReply &reply, const QNetworkProxy &proxy)
{
    const QString text = reply.errorString();
    // An HTTP proxy's, and a SOCKS proxy's.
    if (text == u"Proxy connection refused" || text == u"Connection to proxy refused") {
        return QStringLiteral("o proxy recusou a conexão");
    }
    if (text == u"Proxy denied connection") {
        return QStringLiteral("o proxy recusou a conexão com o serviço");
    }
    // A proxy that refuses a password with 401 rather than 407 (tinyproxy) is one more of them.
    if (!proxy.user().isEmpty()) {
        return QStringLiteral("o proxy falhou ao se conectar ao serviço, ou recusou o usuário e "
                              "a senha");
    }
    return QStringLiteral("o proxy falhou ao se conectar ao serviço");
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

// A plain http:// request through a proxy that could not reach the service gets the proxy's
// own error page, which a proxy does not mark as passed on (Via), or, as squid does, marks as
// its own error (X-Squid-Error) beside its Via: never the service's answer.
void refuse_proxy_page(const QNetworkReply &reply, const QNetworkProxy &proxy, bool proxied,
    const QByteArray &body)
{
    const int status = http_status(reply).toInt();
    const bool own_page = !reply.hasRawHeader("Via") || reply.hasRawHeader("X-Squid-Error");
    if (!proxied || reply.url().scheme() != u"http" || status < 400 || !own_page
        || QJsonDocument::fromJson(body).isObject()) {
        return;
    }
    if (status >= 500) {
        fail(QStringLiteral("o proxy falhou ao se conectar ao serviço (resposta %1 do proxy)")
                 .arg(status));
    }
    // Given a user and a password, a proxy's own 401 or 407 refuses them.
    if ((status == 401 || status == 407) && !proxy.user().isEmpty()) {
        fail(QStringLiteral("o proxy recusou o usuário e a senha (resposta %1 do proxy)")
                 .arg(status));
    }
    fail(QStringLiteral("o proxy recusou a consulta (resposta %1 do proxy)").arg(status));
}

// Reads the body as it comes, so that an answer over the limit is cut off, never held whole.
// Sets reached_proxy once a connection to the proxy is made or used.
QByteArray receive(QNetworkReply &reply, const request_limits &limits, const QNetworkProxy &proxy,
    bool &reached_proxy)
{
    const bool proxied = proxy.type() != QNetworkProxy::NoProxy;
    QList<QSslError> certificate_errors;
    QByteArray body;
    enum class cut { none, too_large, stalled, too_slow } cut_off = cut::none;
    QEventLoop loop;
    // Any other end of the loop is the application's quitting, which ends every event loop.
    bool ended = false;
    const auto end = [&] {
        ended = true;
        loop.quit();
    };
    const auto cut_short = [&](cut reason) {
        cut_off = reason;
        end();
    };
    // Qt's own transfer timeout runs on a coarse timer, which fires up to 5 % early, and the
    // message says the time has passed: both limits are precise timers of this function's.
    QTimer stall;
    stall.setSingleShot(true);
    stall.setTimerType(Qt::PreciseTimer);
    QObject::connect(&stall, &QTimer::timeout, &loop, [&] { cut_short(cut::stalled); });
    const auto restart_stall = [&] {
        stall.start(limits.stall_ms);
    };
    const auto take_body = [&] {
        restart_stall();
        body += reply.readAll();
        if (body.size() > limits.body_bytes) {
            cut_short(cut::too_large);
        }
    };
    // A head that Qt stopped reading (past 100 fields, a field without a colon) it gives as
    // one of no field at all, and then waits: the service's answers have fields.
    bool head_read = false;
    QObject::connect(&reply, &QNetworkReply::metaDataChanged, &loop, [&] {
        head_read = !reply.rawHeaderList().isEmpty();
        restart_stall();
        if (reply.header(QNetworkRequest::ContentLengthHeader).toLongLong() > limits.body_bytes) {
            cut_short(cut::too_large);
        }
    });
    QObject::connect(&reply, &QNetworkReply::readyRead, &loop, take_body);
    // Qt connects once it has the server's address, or sends the request on a connection it
    // has: until either, a stall is the lookup of the name.
    bool connecting = false;
    const auto reached_peer = [&] {
        connecting = true;
        reached_proxy = proxied;
        restart_stall();
    };
    QObject::connect(&reply, &QNetworkReply::socketStartedConnecting, &loop, reached_peer);
    QObject::connect(&reply, &QNetworkReply::requestSent, &loop, reached_peer);
    QObject::connect(&reply, &QNetworkReply::encrypted, &loop, restart_stall);
    QObject::connect(&reply, &QNetworkReply::redirected, &loop, restart_stall);
    QObject::connect(&reply, &QNetworkReply::sslErrors, &loop,
        [&](const QList<QSslError> &errors) { certificate_errors = errors; });
    QObject::connect(&reply, &QNetworkReply::finished, &loop, end);
    // Qt does not always finish a reply after a failure of its own (a body that fails to
    // decode), so the run ends at the error; an HTTP error status waits for its body.
    QObject::connect(&reply, &QNetworkReply::errorOccurred, &loop, [&] {
        if (!carries_answer(reply)) {
            end();
        }
    });
    QTimer deadline;
    deadline.setSingleShot(true);
    deadline.setTimerType(Qt::PreciseTimer);
    QObject::connect(&deadline, &QTimer::timeout, &loop, [&] { cut_short(cut::too_slow); });
    deadline.start(limits.deadline_ms);
    restart_stall();
    if (!reply.isFinished()) {
        loop.exec();
        if (!ended) {
            fail(QStringLiteral("o programa foi encerrado durante a consulta"));
        }
    }
    // The reply is left as it is: deleting it ends the transfer, and aborting a reply that
    // has failed already makes Qt complain on standard error.
    const auto fail_if_cut_off = [&] {
        switch (cut_off) {
        case cut::none:
            return;
        case cut::too_large:
            fail(QStringLiteral("a resposta passa de %1").arg(size(limits.body_bytes)));
        case cut::stalled:
            if (!connecting) {
                fail(QStringLiteral("o nome do servidor %1 não foi resolvido em %2")
                         .arg(proxied ? QStringLiteral("do proxy") : QStringLiteral("do serviço"),
                             seconds(limits.stall_ms)));
            }
            // Qt tells nothing of the bytes of a head it could not read: that none came and that
            // they came unreadable are one to it.
            fail(QStringLiteral("%1 ficou %2 %3")
                     .arg(proxied ? QStringLiteral("o proxy ou o serviço")
                                  : QStringLiteral("o serviço"),
                         seconds(limits.stall_ms),
                         head_read ? QStringLiteral("sem responder")
                             : QStringLiteral("sem mandar um cabeçalho de resposta que o programa "
                                              "consiga ler")));
        case cut::too_slow:
            fail(QStringLiteral("o serviço levou mais de %1 para responder")
                     .arg(seconds(limits.deadline_ms)));
        }
    };
    fail_if_cut_off();
    if (!carries_answer(reply)) {
        fail(describe_failure(reply, certificate_errors, proxy, proxied));
    }
    // Qt takes an interim answer other than 100 Continue (102 Processing, 103 Early Hints, as a
    // CDN in front of the service sends) for the final one, and ends the reply there.
    const int status = http_status(reply).toInt();
    if (status >= 100 && status < 200) {
        fail(QStringLiteral("o serviço mandou uma resposta provisória (HTTP %1) antes da final, "
                            "que o Qt não lê")
                 .arg(status));
    }
    take_body();
    fail_if_cut_off();
    refuse_proxy_page(reply, proxy, proxied, body);
    return body;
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

} // namespace

QUrl weather_link(const QString &cidade, const service_settings &settings)
{
    const QByteArray link = settings.origin
        + "/data/2.5/weather?q=" + QUrl::toPercentEncoding(cidade) + "&appid=" + settings.api_key;
    return QUrl::fromEncoded(link, QUrl::StrictMode);
}

QJsonObject decode_answer(const QByteArray &body, int status)
{
    // An error page of a server on the way (a gateway's 502) is told by its status, the one
    // fact in it that helps.
    const QString answer = status >= 400
        ? QStringLiteral("a resposta do serviço (status HTTP %1)").arg(status)
        : QStringLiteral("a resposta do serviço");
    if (body.trimmed().isEmpty()) {
        fail(QStringLiteral("%1 veio vazia, sem JSON").arg(answer));
    }
    // What JSON can begin with. Qt's word for an answer that begins otherwise (an HTML page)
    // changed in Qt 6.11, from an invalid value to an invalid number: the program says the same
    // on every Qt.
    const auto broken = [&answer](QJsonParseError::ParseError fault, qsizetype byte) {
        fail(QStringLiteral("%1 não é JSON: %2 perto do byte %3")
                 .arg(answer, json_fault(fault))
                 .arg(byte));
    };
    const qsizetype start = std::string_view(body.constData(), body.size()).find_first_not_of(" \t\n\r");
    if (std::string_view("{[\"-0123456789tfn").find(body.at(start)) == std::string_view::npos) {
        broken(QJsonParseError::IllegalValue, start + 1);
    }
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(body, &error);
    // Qt reads only an object or an array at the top: a lone string, number or null is JSON
    // all the same, only not an object.
    if (error.error == QJsonParseError::IllegalValue
        && QJsonDocument::fromJson('[' + body + ']').isArray()) {
        fail(QStringLiteral("%1 não é um objeto JSON").arg(answer));
    }
    if (error.error != QJsonParseError::NoError) {
        broken(error.error, std::max(error.offset, 1));
    }
    if (!document.isObject()) {
        fail(QStringLiteral("%1 não é um objeto JSON").arg(answer));
    }
    return document.object();
}

QJsonObject fetch_weather(
    const QString &cidade, const service_settings &settings, const request_limits &limits)
{
    const QUrl link = weather_link(cidade, settings);
    QNetworkProxy proxy = proxy_for(link, settings.proxies);
    if (proxy.type() == QNetworkProxy::DefaultProxy) {
        proxy = qt_proxy(link, limits);
    }
    manager().setProxy(proxy);
    QNetworkRequest request = weather_request(link, limits);
    // The proxy's password with the first request: Qt puts a proxy's own headers on the CONNECT
    // of an https:// lookup only, so a plain http:// request through the proxy carries it.
    if (link.scheme() == u"http" && proxy.hasRawHeader("Proxy-Authorization")) {
        request.setRawHeader("Proxy-Authorization", proxy.rawHeader("Proxy-Authorization"));
    }
    const std::unique_ptr<QNetworkReply> reply(manager().get(request));
    reply->setReadBufferSize(read_chunk);
    bool reached_proxy = false;
    try {
        const QByteArray body = receive(*reply, limits, proxy, reached_proxy);
        return decode_answer(body, http_status(*reply).toInt());
    } catch (const request_failure &) {
        // Qt keeps a connection that failed for the next lookup to the same place, and a tunnel
        // that a proxy refused or closed then never answers: after a failure through a proxy,
        // the next lookup starts anew. Only there: the clearing waits up to 5 s for Qt's network
        // thread, which a service's flood keeps busy and a name lookup holds.
        if (reached_proxy) {
            manager().clearConnectionCache();
        }
        throw;
    }
}

QJsonObject fetch_weather(const QString &cidade)
{
    try {
        return fetch_weather(cidade, load_settings());
    } catch (const settings_error &error) {
        throw request_failure(error.what());
    }
}
