// A name server that never answers for one name, silent.test, as one that drops the query:
// tst_request's own getaddrinfo, and the program's in x11_window (LD_PRELOAD), which the C
// library's callers in the process (Qt's host lookup among them) reach first; every other name
// goes on to the C library's. Where CLIMA_SILENT_MARK names a file, the lookup of silent.test
// creates it first, for a test that waits until the lookup is under way.
#include <dlfcn.h>
#include <netdb.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>

extern "C" int getaddrinfo(
    const char *node, const char *service, const struct addrinfo *hints, struct addrinfo **res)
{
    if (node && std::strcmp(node, "silent.test") == 0) {
        if (const char *mark = std::getenv("CLIMA_SILENT_MARK")) {
            if (FILE *file = std::fopen(mark, "w")) {
                std::fclose(file);
            }
        }
        // Longer than the tests' limits, which a slow machine's CLIMA_TIME_FACTOR stretches;
        // short enough not to hold up the binary's exit.
        const char *factor = std::getenv("CLIMA_TIME_FACTOR");
        const int times = factor ? std::max(1, std::atoi(factor)) : 1;
        std::this_thread::sleep_for(std::chrono::milliseconds(1500) * times);
        return EAI_AGAIN;
    }
    using lookup = int (*)(const char *, const char *, const struct addrinfo *, struct addrinfo **);
    static const auto next = reinterpret_cast<lookup>(dlsym(RTLD_NEXT, "getaddrinfo"));
    return next(node, service, hints, res);
}
