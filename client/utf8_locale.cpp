/*
 * Adopts the environment's locale and keeps it if its codeset is UTF-8; otherwise finds a UTF-8
 * name and exports it, so that a later setlocale(LC_ALL, "") takes it too.
 */
#include "utf8_locale.h"

#include <clocale>
#include <cstdlib>
#include <cstring>
#include <string>

#include <langinfo.h>

void use_utf8_locale()
{
    std::setlocale(LC_ALL, "");
    const char *codeset = nl_langinfo(CODESET);
    if (std::strcmp(codeset, "UTF-8") == 0 || std::strcmp(codeset, "utf8") == 0) {
        return;
    }
    std::string name = std::setlocale(LC_CTYPE, nullptr);
    // de_DE.ISO-8859-1 and de_DE@euro both become de_DE, then de_DE.UTF-8.
    name = name.substr(0, name.find_first_of(".@"));
    std::string utf8 = name == "C" || name == "POSIX" ? "C.UTF-8" : name + ".UTF-8";
    if (!std::setlocale(LC_CTYPE, utf8.c_str())) {
        utf8 = "C.UTF-8";
    }
    // LC_ALL, where it is set, overrides LC_CTYPE.
    const char *all = std::getenv("LC_ALL");
    setenv(all && *all ? "LC_ALL" : "LC_CTYPE", utf8.c_str(), 1);
}
