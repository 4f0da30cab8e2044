#pragma once

#include "standin.h"

#include <QStringList>

// The cities the offline service knows, one for each kind of sky.
QStringList sample_city_names();

// The answer of the weather service for the request: the city's current weather, or the
// service's own "city not found" for any other q. Case and accents don't matter, as there.
stand_in_answer sample_city_answer(const recorded_request &request);
