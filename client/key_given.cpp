// Whether a key is given, by the program's own rule: for scripts/run.
#include "settings.h"
#include "utf8_locale.h"

#include <QCoreApplication>

int main(int argc, char *argv[])
{
    use_utf8_locale();
    const QCoreApplication app(argc, argv);
    return key_is_given() ? 0 : 1;
}
