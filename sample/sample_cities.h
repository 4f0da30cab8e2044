#pragma once

#include <QByteArray>
#include <QStringList>

// The cities the offline service knows, one for each kind of sky.
QStringList sample_city_names();

struct sample_answer
{
    int status;
    QByteArray body; // JSON
};

// The answer of the weather service for a request of path and q (still percent-encoded): the
// city's current weather, or the service's own "city not found" for any other q. Case and
// accents don't matter, as there.
sample_answer sample_city_answer(const QByteArray &path, const QByteArray &q);
