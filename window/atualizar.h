// The update action, atualizar: one click of botao, one lookup, and what the window shows of it.
#pragma once

#include "janela.h"

// Looks up the city in city_get and shows its weather, or the failure message for an answer
// without it. Lets no exception out: a failed exchange is one line on standard error.
void atualizar(weather_ui &ui);
