// Any city text: the request address keeps exactly two parameters, q then appid, and q
// decodes back to the city's UTF-8 bytes.

#include "request.h"

#include <cstdint>
#include <cstdlib>

namespace {

void require(bool property, const char *what)
{
    if (!property) {
        std::fprintf(stderr, "fuzz_link: broken property: %s\n", what);
        std::abort();
    }
}

// The first byte chooses how the rest becomes text: as UTF-8, or as raw UTF-16 code units,
// lone surrogates included, as a text entry can hold them.
QString city_text(const std::uint8_t *data, std::size_t size)
{
    if (size == 0) {
        return {};
    }
    if (data[0] % 2 == 0) {
        return QString::fromUtf8(reinterpret_cast<const char *>(data + 1), qsizetype(size - 1));
    }
    QString text;
    for (std::size_t i = 1; i + 1 < size; i += 2) {
        text.append(QChar(char16_t(data[i] | (data[i + 1] << 8))));
    }
    return text;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const service_settings settings {
        "https://api.openweathermap.org", "0123456789abcdef0123456789abcdef", {}};
    const QString cidade = city_text(data, size);
    const QUrl link = weather_link(cidade, settings);
    require(link.isValid(), "the address is valid");
    require(link.path() == u"/data/2.5/weather", "the path");

    const QByteArray query = link.query(QUrl::FullyEncoded).toLatin1();
    const QList<QByteArray> parameters = query.split('&');
    require(parameters.size() == 2, "exactly two parameters");
    require(parameters[0].startsWith("q="), "q first");
    require(parameters[1] == "appid=" + settings.api_key, "appid second, the key as it is");
    require(QByteArray::fromPercentEncoding(parameters[0].mid(2)) == cidade.toUtf8(),
        "q decodes to the city's UTF-8 bytes");
    require(link.toEncoded() == settings.origin + "/data/2.5/weather?" + query, "the bytes sent");
    return 0;
}
