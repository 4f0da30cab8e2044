#include "settings.h"

#include "desktop_proxy.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSettings>
#include <QUrl>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <optional>

#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

const QString default_address = QStringLiteral("https://api.openweathermap.org");

// A setting's value and where it came from.
struct setting
{
    QString value;
    bool from_environment = false;
};

// A user's name, or the number where the user database has none.
QString user_name(uid_t uid)
{
    const passwd *user = getpwuid(uid);
    return user ? QFile::decodeName(user->pw_name) : QString::number(uid);
}

// The folder on the way to path that the user may not enter: the nearest one above path that
// the user can reach, path itself being out of reach (stat gave EACCES). Empty where none is.
QString closed_folder(const QString &path, struct stat &status)
{
    for (QString child = path, folder = QFileInfo(path).path(); folder != child;
         child = folder, folder = QFileInfo(folder).path()) {
        if (::stat(QFile::encodeName(folder).constData(), &status) == 0) {
            return folder;
        }
        if (errno != EACCES) {
            return {};
        }
    }
    return {};
}

// Why the file cannot be read, where permission is what is missing, and what the user can do.
QString denied(const QString &path)
{
    struct stat status = {};
    if (::stat(QFile::encodeName(path).constData(), &status) == 0) {
        if (status.st_uid == geteuid()) {
            return QStringLiteral("Sem permissão para ler o arquivo de configuração %1. Dê a você "
                                  "mesmo a leitura dele: chmod 600 %1.")
                .arg(path);
        }
        return QStringLiteral("Sem permissão para ler o arquivo de configuração %1, que é do "
                              "usuário %2. Passe-o para você: sudo chown %3 %1.")
            .arg(path, user_name(status.st_uid), user_name(geteuid()));
    }
    const QString folder = closed_folder(path, status);
    if (folder.isEmpty()) {
        return QStringLiteral("Sem permissão para chegar ao arquivo de configuração %1.").arg(path);
    }
    if (status.st_uid == geteuid()) {
        return QStringLiteral("Sem permissão para entrar na pasta %2, onde está o arquivo de "
                              "configuração %1. Dê a você mesmo a entrada nela: chmod 700 %2.")
            .arg(path, folder);
    }
    return QStringLiteral("Sem permissão para entrar na pasta %2, onde está o arquivo de "
                          "configuração %1: a pasta é do usuário %3. Peça a ele ou a um "
                          "administrador a entrada nela, ou indique outra pasta de configuração "
                          "na variável de ambiente XDG_CONFIG_HOME.")
        .arg(path, folder, user_name(status.st_uid));
}

// The system's reason for error, in the program's words where it has them.
QString reason(int error)
{
    switch (error) {
    case ENOTDIR:
        return QStringLiteral("uma parte do caminho não é uma pasta");
    case ENAMETOOLONG:
        return QStringLiteral("o caminho é longo demais");
    case EIO:
        return QStringLiteral("erro de leitura do disco");
    case EMFILE:
    case ENFILE:
        return QStringLiteral("arquivos abertos demais");
    default:
        return QString::fromLocal8Bit(std::strerror(error));
    }
}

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
    const int error = errno;
    if (error == ENOENT) {
        return;
    }
    if (error == EACCES) {
        throw settings_error(denied(path));
    }
    if (error == ELOOP) {
        throw settings_error(QStringLiteral("Não foi possível ler o arquivo de configuração %1: os "
                                            "links simbólicos do caminho formam um ciclo. Corrija "
                                            "ou apague o link que leva de volta a si mesmo.")
                                 .arg(path));
    }
    throw settings_error(QStringLiteral("Não foi possível ler o arquivo de configuração %1: %2.")
                             .arg(path, reason(error)));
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

// The address without its path, where that alone keeps it from being the service's origin
// (https://api.openweathermap.org/data/2.5, the address of the service's documentation); empty
// otherwise.
QString without_path(const QUrl &url)
{
    QUrl origin = url;
    origin.setPath(QString());
    return is_origin(origin) ? origin.toString() : QString();
}

// A path in the service's address: the request puts its own after the server.
[[noreturn]] void refuse_path(const QUrl &url, const QString &origin, bool from_environment)
{
    const QString told = QStringLiteral("tem um caminho (%1): escreva só o servidor e, se preciso, "
                                        "a porta: %2.")
                             .arg(url.path(), origin);
    if (from_environment) {
        throw settings_error(
            QStringLiteral("O endereço do serviço na variável de ambiente CLIMA_SERVICE_URL %1 "
                           "Corrija a variável ou apague-a para usar a linha service_url= do "
                           "arquivo %2 ou o endereço padrão, %3.")
                .arg(told, settings_path(), default_address));
    }
    throw settings_error(QStringLiteral("O endereço do serviço na linha service_url= do arquivo "
                                        "%1 %2 Corrija essa linha ou defina a variável de "
                                        "ambiente CLIMA_SERVICE_URL.")
                             .arg(settings_path(), told));
}

QByteArray origin(std::optional<QSettings> &file)
{
    const setting address = read_setting("CLIMA_SERVICE_URL", QStringLiteral("service_url"), file);
    const QUrl url(address.value.isEmpty() ? default_address : address.value, QUrl::StrictMode);
    if (is_origin(url)) {
        return url.toEncoded(QUrl::RemovePath);
    }
    if (const QString origin = without_path(url); !origin.isEmpty()) {
        refuse_path(url, origin, address.from_environment);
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

bool key_is_given()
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
