// The update action, atualizar: one click of botao, one lookup, and what the window shows of it.
#pragma once

#include "janela.h"

#include <QString>

#include <array>

// What resultado1 shows, at 8 points, for an answer that holds no weather: a city the service
// does not know, a key it refuses, a key past its limit of lookups, the service's own failure.
// No line is wider than the first, so that each fits beside a temperature in a window of 220
// by 200.
inline const QString city_not_found = QStringLiteral("Cidade não localizada.\nTente sem acentos.");
inline const QString key_refused
    = QStringLiteral("O serviço recusou\na chave. Uma chave\nnova leva umas horas.");
inline const QString limit_spent
    = QStringLiteral("Limite de consultas\nda chave esgotado.\nTente mais tarde.");
inline const QString service_failed = QStringLiteral("O serviço falhou.\nTente mais tarde.");
inline const std::array failure_messages {city_not_found, key_refused, limit_spent, service_failed};

// Looks up the city in city_get and shows its weather, or the failure message for an answer
// without it. Lets no exception out: a failed exchange is one line on standard error.
void atualizar(weather_ui &ui);
