#include "settings.h"

#include <QSettings>
#include <QStandardPaths>
#include <QUrl>

#include <algorithm>
#include <optional>

namespace {

const QString default_address = QStringLiteral("https://api.openweathermap.org");

// The user's clima.conf, opened only when a setting is not in the environment: each lookup
// reads the settings, and most runs take both from one place.
class settings_file
{
public:
    QString path() const
    {
        return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation)
            + QStringLiteral("/clima/clima.conf");
    }

    QString value(const QString &key)
    {
        if (!file) {
            file.emplace(path(), QSettings::IniFormat);
        }
        return file->value(key).toString();
    }

private:
    std::optional<QSettings> file;
};

struct setting
{
    QString value;
    QString source; // where the value came from, for the error message
};

setting read_setting(const char *variable, const QString &key, settings_file &file)
{
    if (!qEnvironmentVariableIsEmpty(variable)) {
        return {qEnvironmentVariable(variable),
            QStringLiteral("a variável %1").arg(QLatin1String(variable))};
    }
    return {file.value(key), QStringLiteral("%1 em %2").arg(key, file.path())};
}

QString remedy(const char *variable, const QString &key, const settings_file &file)
{
    return QStringLiteral("defina a variável %1 ou %2 em %3")
        .arg(QLatin1String(variable), key, file.path());
}

// A plain loop, not a regular expression: PCRE2 would be loaded and compiled at every start.
bool is_key(const QString &text)
{
    return text.size() == 32 && std::all_of(text.begin(), text.end(), [](QChar c) {
        return (c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'f');
    });
}

QByteArray api_key(settings_file &file)
{
    const setting key = read_setting("CLIMA_API_KEY", QStringLiteral("api_key"), file);
    if (key.value.isEmpty()) {
        throw settings_error(QStringLiteral("Falta a chave do OpenWeatherMap: %1.")
                                 .arg(remedy("CLIMA_API_KEY", QStringLiteral("api_key"), file))
                                 .toStdString());
    }
    // The message never repeats the key: a mistyped key is still a secret.
    if (!is_key(key.value)) {
        throw settings_error(
            QStringLiteral("A chave do OpenWeatherMap em %1 não tem 32 caracteres hexadecimais "
                           "minúsculos: %2.")
                .arg(key.source, remedy("CLIMA_API_KEY", QStringLiteral("api_key"), file))
                .toStdString());
    }
    return key.value.toLatin1();
}

bool is_origin(const QUrl &url)
{
    return url.isValid() && (url.scheme() == u"http" || url.scheme() == u"https")
        && !url.host().isEmpty() && url.userInfo().isEmpty() && !url.hasQuery()
        && !url.hasFragment() && (url.path().isEmpty() || url.path() == u"/");
}

QByteArray origin(settings_file &file)
{
    setting address = read_setting("CLIMA_SERVICE_URL", QStringLiteral("service_url"), file);
    if (address.value.isEmpty()) {
        address.value = default_address;
    }
    const QUrl url(address.value, QUrl::StrictMode);
    if (!is_origin(url)) {
        throw settings_error(
            QStringLiteral("O endereço do serviço em %1 não é http:// ou https:// seguido de um "
                           "servidor e, se preciso, uma porta: %2.")
                .arg(address.source,
                    remedy("CLIMA_SERVICE_URL", QStringLiteral("service_url"), file))
                .toStdString());
    }
    return url.toEncoded(QUrl::RemovePath);
}

} // namespace

service_settings load_settings()
{
    settings_file file;
    QByteArray key = api_key(file);
    return {origin(file), std::move(key)};
}
