// A name server that never answers for one name, silent.test, as one that drops the query;
// that answers late for late.test (127.0.0.1, once the wait is over); and that gives two
// addresses for two.test, 127.0.0.2 first, then 127.0.0.1: tst_request's own getaddrinfo, and
// the program's in x11_window (LD_PRELOAD), which the C library's callers in the process (curl's
// name lookup among them) reach first; every other name goes on to the C library's. Where
// CLIMA_SILENT_MARK names a file, the lookup of silent.test creates it first, for a test that
// waits until the lookup is under way.
#include "silent_resolver.h"

#include <dlfcn.h>
#include <netdb.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>

namespace {

std::atomic<int> late_answers = 0;

using lookup = int (*)(const char *, const char *, const struct addrinfo *, struct addrinfo **);

lookup next_lookup()
{
    static const auto next = reinterpret_cast<lookup>(dlsym(RTLD_NEXT, "getaddrinfo"));
    return next;
}

// The C library's own answer for a numeric address, freed by its freeaddrinfo.
int numeric(const char *address, const char *service, const struct addrinfo *hints,
    struct addrinfo **res)
{
    struct addrinfo asked = hints ? *hints : addrinfo {};
    asked.ai_flags |= AI_NUMERICHOST;
    asked.ai_family = AF_INET;
    return next_lookup()(address, service, &asked, res);
}

} // namespace

int late_answers_given()
{
    return late_answers;
}

extern "C" int getaddrinfo(
    const char *node, const char *service, const struct addrinfo *hints, struct addrinfo **res)
{
    if (node && std::strcmp(node, "two.test") == 0) {
        struct addrinfo *first = nullptr;
        struct addrinfo *second = nullptr;
        if (numeric("127.0.0.2", service, hints, &first) != 0) {
            return EAI_FAIL;
        }
        if (numeric("127.0.0.1", service, hints, &second) != 0) {
            freeaddrinfo(first);
            return EAI_FAIL;
        }
        struct addrinfo *last = first;
        while (last->ai_next) {
            last = last->ai_next;
        }
        last->ai_next = second;
        *res = first;
        return 0;
    }
    const bool late = node && std::strcmp(node, "late.test") == 0;
    if (late || (node && std::strcmp(node, "silent.test") == 0)) {
        if (const char *mark = std::getenv("CLIMA_SILENT_MARK")) {
            if (FILE *file = std::fopen(mark, "w")) {
                std::fclose(file);
            }
        }
        // Longer than the tests' limits (twice tst_request's stall for late.test), which a slow
        // machine's CLIMA_TIME_FACTOR stretches; short enough not to hold up the binary's exit.
        const char *factor = std::getenv("CLIMA_TIME_FACTOR");
        const int times = factor ? std::max(1, std::atoi(factor)) : 1;
        std::this_thread::sleep_for(std::chrono::milliseconds(late ? 800 : 1500) * times);
        if (!late) {
            return EAI_AGAIN;
        }
        const int answer = numeric("127.0.0.1", service, hints, res);
        ++late_answers;
        return answer;
    }
    return next_lookup()(node, service, hints, res);
}
