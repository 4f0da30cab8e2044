#include "janela.h"
#include "settings.h"

#include <QApplication>
#include <QMessageBox>

#include <cstdio>

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    try {
        weather_window w(QStringLiteral("pict"));
        load_settings();
        w.janela.show();
        return app.exec();
    } catch (const startup_failure &error) {
        std::fprintf(stderr, "clima: %s\n", error.what());
    } catch (const settings_error &error) {
        std::fprintf(stderr, "clima: %s\n", error.what());
        std::fflush(stderr);
        QMessageBox::critical(nullptr, QStringLiteral("Clima"), QString::fromUtf8(error.what()));
    }
    return 1;
}
