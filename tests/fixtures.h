#pragma once

// What several suites share: the test key, the service's answers, and the whole answer of the
// stand-in.

#include "standin.h"

#include <QByteArray>

inline const QByteArray api_key = "0123456789abcdef0123456789abcdef";
// A cloudy day, 9.85 12 8 Clouds once read.
inline const QByteArray clouds
    = R"({"weather":[{"main":"Clouds","id":803}],"main":{"temp":283,"temp_max":285,"temp_min":281},"name":"São Paulo"})";
// clouds as the program writes it on standard output: compact, the keys in order.
inline const QByteArray clouds_line
    = R"({"main":{"temp":283,"temp_max":285,"temp_min":281},"name":"São Paulo","weather":[{"id":803,"main":"Clouds"}]})";
// The service's answer for a city it does not know.
inline const QByteArray not_found = R"({"cod":"404","message":"city not found"})";

// The stand-in's answer of status, its headers and the whole body, on a connection it then
// closes.
inline stand_in_answer answer_and_close(const QByteArray &body, int status = 200)
{
    stand_in_answer answer;
    answer.status = status;
    answer.body = body;
    return answer;
}
