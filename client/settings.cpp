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
    QString value(const QString &key)
    {
        if (!file) {
            file.emplace(settings_path(), QSettings::IniFormat);
        }
        return file->value(key).toString();
    }

private:
    std::optional<QSettings> file;
};

// Where a setting is read, and the words that send the user there.
struct setting
{
    const char *variable;
    QString key;
    QString value;
    bool from_environment = false;

    QString variable_words() const
    {
        return QStringLiteral("a variável de ambiente %1").arg(QLatin1String(variable));
    }
    QString line_words() const
    {
        return QStringLiteral("a linha %1= do arquivo %2").arg(key, settings_path());
    }
    // "na variável …" or "na linha … do arquivo …": where the value came from.
    QString source() const { return u'n' + (from_environment ? variable_words() : line_words()); }
    // What to change, for a value that is set but wrong; otherwise is what takes its place.
    QString remedy(const QString &otherwise) const
    {
        if (from_environment) {
            return QStringLiteral("Corrija a variável ou apague-a para usar %1.")
                .arg(line_words() + otherwise);
        }
        return QStringLiteral("Corrija essa linha ou defina %1.").arg(variable_words());
    }
};

setting read_setting(const char *variable, const QString &key, settings_file &file)
{
    if (!qEnvironmentVariableIsEmpty(variable)) {
        return {variable, key, qEnvironmentVariable(variable), true};
    }
    return {variable, key, file.value(key)};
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
        throw settings_error(
            QStringLiteral(
                "Falta a chave do OpenWeatherMap. Crie uma em %1 e coloque-a n%2 ou n%3.")
                .arg(QLatin1String(api_keys_page), key.variable_words(), key.line_words())
                .toStdString());
    }
    // The message never repeats the key: a mistyped key is still a secret.
    if (!is_key(key.value)) {
        throw settings_error(QStringLiteral("A chave do OpenWeatherMap %1 não tem 32 caracteres "
                                            "hexadecimais minúsculos. %2")
                                 .arg(key.source(), key.remedy(QString()))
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
            QStringLiteral("O endereço do serviço %1 não é http:// ou https:// seguido de um "
                           "servidor e, se preciso, uma porta. %2")
                .arg(address.source(),
                    address.remedy(
                        QStringLiteral(" ou o endereço padrão, %1").arg(default_address)))
                .toStdString());
    }
    return url.toEncoded(QUrl::RemovePath);
}

} // namespace

QString settings_path()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation)
        + QStringLiteral("/clima/clima.conf");
}

service_settings load_settings()
{
    settings_file file;
    QByteArray key = api_key(file);
    return {origin(file), std::move(key)};
}
