// What went wrong in a lookup, in words that point at what to look at: the messages of
// request_failure, in Portuguese, as a Brazilian reads them.
#include "lookup_words.h"

#include <QLocale>

#include <cerrno>

namespace {

// OpenSSL's verify results (X509_V_ERR_*), whose values are part of its ABI.
constexpr long unspecified = 1; // as curl marks a refusal of its own check of the name
constexpr long cert_not_yet_valid = 9;
constexpr long cert_has_expired = 10;
constexpr long hostname_mismatch = 62;
constexpr long key_too_small = 66; // of the server's own certificate
constexpr long ca_key_too_small = 67;
constexpr long md_too_weak = 68;

// A certificate OpenSSL refused. curl checks the name itself, after OpenSSL found the
// certificate good: a refusal with no verify result of OpenSSL's is the name's.
QString describe_certificate(long verify_result)
{
    switch (verify_result) {
    case 0:
    case unspecified:
    case hostname_mismatch:
        return QStringLiteral("o certificado TLS do serviço é de outro servidor");
    case cert_has_expired:
        return QStringLiteral("o certificado TLS do serviço expirou");
    // Or the computer's clock is behind.
    case cert_not_yet_valid:
        return QStringLiteral("o certificado TLS do serviço ainda não é válido: só é válido a "
                              "partir de uma data futura (confira o relógio do computador)");
    // OpenSSL's own refusals at its default security level: an RSA or DSA key shorter than
    // 2048 bits, and a SHA-1 signature.
    case key_too_small:
    case ca_key_too_small:
        return QStringLiteral("o certificado TLS do serviço tem uma chave curta demais");
    case md_too_weak:
        return QStringLiteral("o certificado TLS do serviço é assinado com SHA-1, fraco demais");
    default:
        return QStringLiteral("o certificado TLS do serviço não é de uma autoridade confiável");
    }
}

// A handshake that failed with no certificate refused never reached a certificate: the other
// end refused the handshake (OpenSSL's text names its alert), or does not speak TLS there (a
// plain HTTP port), or only a version older than 1.2.
QString describe_handshake(const exchange_facts &facts)
{
    if (facts.error_text.contains("alert handshake failure")) {
        return QStringLiteral("o serviço recusou a negociação TLS: pede um certificado do "
                              "cliente, ou não tem nada em comum com o programa");
    }
    return QStringLiteral("o serviço não fala TLS 1.2 ou mais novo nesse endereço");
}

// The proxy's answer to the CONNECT of a tunnel, where it was no success.
QString describe_tunnel(const exchange_facts &facts)
{
    const long status = facts.connect_code;
    if (status == 407 || (status == 401 && facts.with_password)) {
        // The user and password go with the first request: asked again, the proxy refused them.
        if (!facts.with_password) {
            return QStringLiteral("o proxy pede autenticação");
        }
        return status == 407
            ? QStringLiteral("o proxy recusou o usuário e a senha")
            : QStringLiteral("o proxy recusou o usuário e a senha (código HTTP 401 do proxy)");
    }
    if (status == 404) {
        return QStringLiteral("o proxy não encontrou o servidor do serviço");
    }
    if (status >= 500) {
        return QStringLiteral("o proxy falhou ao se conectar ao serviço");
    }
    return QStringLiteral("o proxy recusou a conexão com o serviço");
}

// A SOCKS proxy's refusal, by curl's CURLPX_ code.
QString describe_socks(const exchange_facts &facts)
{
    switch (facts.proxy_error) {
    case CURLPX_REPLY_CONNECTION_REFUSED:
    case CURLPX_REPLY_HOST_UNREACHABLE:
    case CURLPX_REPLY_NETWORK_UNREACHABLE:
    case CURLPX_REPLY_TTL_EXPIRED:
    case CURLPX_REPLY_GENERAL_SERVER_FAILURE:
        return QStringLiteral("o proxy falhou ao se conectar ao serviço");
    case CURLPX_REPLY_NOT_ALLOWED:
        return QStringLiteral("o proxy recusou a conexão com o serviço");
    case CURLPX_RESOLVE_HOST:
        return QStringLiteral("o proxy não encontrou o servidor do serviço");
    case CURLPX_REQUEST_FAILED:
    case CURLPX_BAD_VERSION:
    case CURLPX_NO_AUTH:
    case CURLPX_USER_REJECTED:
    case CURLPX_UNKNOWN_FAIL:
        return facts.with_password ? QStringLiteral("o proxy recusou o usuário e a senha")
                                   : QStringLiteral("o proxy recusou a conexão com o serviço");
    default:
        return QStringLiteral("o proxy falhou");
    }
}

// A connection that was never made: refused, or no way to the server.
QString describe_unreached(const exchange_facts &facts)
{
    if (facts.os_errno == ECONNREFUSED) {
        return facts.proxied ? QStringLiteral("o proxy recusou a conexão")
                             : QStringLiteral("o serviço recusou a conexão");
    }
    if (facts.os_errno == ENETUNREACH || facts.os_errno == ENETDOWN) {
        return QStringLiteral("a rede não está disponível");
    }
    return facts.proxied ? QStringLiteral("o proxy não foi alcançado")
                         : QStringLiteral("o servidor do serviço não foi alcançado");
}

// A transfer that broke after the connection was made.
QString describe_broken(const exchange_facts &facts)
{
    // TLS 1.3 asks for the client's certificate after the handshake, and OpenSSL's text is all
    // that names the alert.
    if (facts.error_text.contains("alert certificate required")) {
        return QStringLiteral("o serviço pede um certificado do cliente, que o programa não tem");
    }
    if (facts.in_tunnel_setup) {
        return QStringLiteral("o proxy fechou a conexão");
    }
    // Read with no error of the system's: what came does not follow HTTP (a chunk size that
    // is no size).
    if (facts.code == CURLE_RECV_ERROR && facts.os_errno == 0 && facts.head_started) {
        return QStringLiteral("a resposta do serviço não segue o protocolo HTTP");
    }
    if (facts.head_done) {
        return QStringLiteral("o serviço interrompeu a resposta antes do fim");
    }
    return facts.proxied
        ? QStringLiteral("o proxy ou o serviço fechou a conexão antes do fim da resposta")
        : QStringLiteral("o serviço fechou a conexão antes do fim da resposta");
}

} // namespace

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

QString describe_failure(const exchange_facts &facts)
{
    if (facts.in_tunnel_setup && facts.connect_code != 0 && facts.connect_code / 100 != 2) {
        return describe_tunnel(facts);
    }
    switch (facts.code) {
    case CURLE_COULDNT_RESOLVE_PROXY:
        return QStringLiteral("o nome do servidor do proxy não foi encontrado");
    case CURLE_COULDNT_RESOLVE_HOST:
        return QStringLiteral("o nome do servidor do serviço não foi encontrado");
    case CURLE_COULDNT_CONNECT:
        return describe_unreached(facts);
    case CURLE_PROXY:
        return describe_socks(facts);
    case CURLE_PEER_FAILED_VERIFICATION:
        return describe_certificate(facts.verify_result);
    case CURLE_SSL_CONNECT_ERROR:
        return facts.error_text.contains("alert certificate required")
            ? describe_broken(facts)
            : describe_handshake(facts);
    case CURLE_BAD_CONTENT_ENCODING:
        return QStringLiteral("a resposta compactada do serviço está corrompida");
    // A reply without a status line (HTTP/0.9 to curl), or a head curl cannot read.
    case CURLE_UNSUPPORTED_PROTOCOL:
    case CURLE_WEIRD_SERVER_REPLY:
        return QStringLiteral("a resposta do serviço não segue o protocolo HTTP");
    case CURLE_GOT_NOTHING:
    case CURLE_RECV_ERROR:
    case CURLE_SEND_ERROR:
    case CURLE_PARTIAL_FILE:
        return describe_broken(facts);
    default:
        break;
    }
    return QStringLiteral("a comunicação com o serviço falhou (erro %1 do libcurl)")
        .arg(int(facts.code));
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
