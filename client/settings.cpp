#include "settings.h"

#include "desktop_proxy.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSettings>
#include <QUrl>

#include <algorithm>
#include <cerrno>
#include <optional>

#include <fcntl.h>
#include <pwd.h>
#include <unistd.h>

namespace {

const QString default_address = QStringLiteral("https://api.openweathermap.org");

// A setting's value and where it came from.
struct setting
{
    QString value;
    bool from_environment = false;
};

// A settings file that is there but cannot be read is told as such, not as settings missing.
void check_readable(const QString &path)
{
    if (QFileInfo(path).isDir()) {
        throw settings_error(QStringLiteral("O arquivo de configuração %1 é uma pasta, não um "
                                            "arquivo. Apague ou renomeie essa pasta.")
                                 .arg(path));
    }
    const int file = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
    if (file >= 0) {
        ::close(file);
        return;
    }
    if (errno == ENOENT) {
        return;
    }
    throw settings_error(errno == EACCES
            ? QStringLiteral("Sem permissão para ler o arquivo de configuração %1. Dê a você "
                             "mesmo a leitura dele: chmod 600 %1.")
                  .arg(path)
            : QStringLiteral("Não foi possível ler o arquivo de configuração %1.").arg(path));
}

// The environment wins over the user's clima.conf, which is opened only when a setting is not
// there: each lookup reads the settings, and most runs take both from one place. A value is
// read without the spaces around it, wherever it comes from (QSettings trims the file's).
setting read_setting(const char *variable, const QString &key, std::optional<QSettings> &file)
{
    const QString value = qEnvironmentVariable(variable).trimmed();
    if (!value.isEmpty()) {
        return {value, true};
    }
    if (!file) {
        const QString path = settings_path();
        check_readable(path);
        file.emplace(path, QSettings::IniFormat);
    }
    return {file->value(key).toString()};
}

// A plain loop: a regular expression would be compiled at each lookup for a test this small.
bool is_key(const QString &text)
{
    return text.size() == 32 && std::all_of(text.begin(), text.end(), [](QChar c) {
        return (c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'f');
    });
}

QByteArray api_key(std::optional<QSettings> &file)
{
    const setting key = read_setting("CLIMA_API_KEY", QStringLiteral("api_key"), file);
    if (key.value.isEmpty()) {
        const QString page = QLatin1String(api_keys_page);
        throw settings_error(QStringLiteral("Falta a chave do OpenWeatherMap. Crie uma em %1 e "
                                            "coloque-a na variável de ambiente CLIMA_API_KEY ou na "
                                            "linha api_key= do arquivo %2.")
                                 .arg(page, settings_path()),
            page);
    }
    // The message never repeats the key: a mistyped key is still a secret.
    if (is_key(key.value)) {
        return key.value.toLatin1();
    }
    if (key.from_environment) {
        throw settings_error(QStringLiteral(
            "A chave do OpenWeatherMap na variável de ambiente CLIMA_API_KEY não tem "
            "32 caracteres hexadecimais minúsculos. Corrija a variável ou apague-a "
            "para usar a linha api_key= do arquivo %1.")
                                 .arg(settings_path()));
    }
    throw settings_error(QStringLiteral(
        "A chave do OpenWeatherMap na linha api_key= do arquivo %1 não tem 32 "
        "caracteres hexadecimais minúsculos. Corrija essa linha ou defina a variável "
        "de ambiente CLIMA_API_KEY.")
                             .arg(settings_path()));
}

bool is_origin(const QUrl &url)
{
    return (url.scheme() == u"http" || url.scheme() == u"https") && names_a_server(url)
        && url.userInfo().isEmpty();
}

QByteArray origin(std::optional<QSettings> &file)
{
    const setting address = read_setting("CLIMA_SERVICE_URL", QStringLiteral("service_url"), file);
    const QUrl url(address.value.isEmpty() ? default_address : address.value, QUrl::StrictMode);
    if (is_origin(url)) {
        return url.toEncoded(QUrl::RemovePath);
    }
    if (address.from_environment) {
        throw settings_error(
            QStringLiteral("O endereço do serviço na variável de ambiente CLIMA_SERVICE_URL não é "
                           "http:// ou https:// seguido de um servidor e, se preciso, uma porta. "
                           "Corrija a variável ou apague-a para usar a linha service_url= do "
                           "arquivo %1 ou o endereço padrão, %2.")
                .arg(settings_path(), default_address));
    }
    throw settings_error(
        QStringLiteral("O endereço do serviço na linha service_url= do arquivo %1 não é http:// ou "
                       "https:// seguido de um servidor e, se preciso, uma porta. Corrija essa "
                       "linha ou defina a variável de ambiente CLIMA_SERVICE_URL.")
            .arg(settings_path()));
}

} // namespace

bool names_a_server(const QUrl &url)
{
    return url.isValid() && !url.host().isEmpty() && url.port() != 0 && !url.hasQuery()
        && !url.hasFragment() && (url.path().isEmpty() || url.path() == u"/");
}

// The XDG Base Directory rules, which Qt 6.4 follows only in part: XDG_CONFIG_HOME counts only
// as an absolute path, and without HOME the home folder is the user's own in the system's user
// database, as GLib finds it, not "/".
QString settings_path()
{
    const QString config_home = qEnvironmentVariable("XDG_CONFIG_HOME");
    if (QDir::isAbsolutePath(config_home)) {
        return config_home + QStringLiteral("/clima/clima.conf");
    }
    QString home = qEnvironmentVariable("HOME");
    if (!QDir::isAbsolutePath(home)) {
        const passwd *user = getpwuid(getuid());
        home = user ? QFile::decodeName(user->pw_dir) : QString();
    }
    return home + QStringLiteral("/.config/clima/clima.conf");
}

bool names_a_key()
{
    std::optional<QSettings> file;
    try {
        return !read_setting("CLIMA_API_KEY", QStringLiteral("api_key"), file).value.isEmpty();
    } catch (const settings_error &) {
        return true;
    }
}

service_settings load_settings()
{
    std::optional<QSettings> file;
    QByteArray key = api_key(file);
    QByteArray address = origin(file);
    return {std::move(address), std::move(key), read_proxy_settings(), desktop_proxy_helper()};
}
