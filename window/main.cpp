#include "janela.h"
#include "settings.h"

#include <QApplication>
#include <QNetworkProxyFactory>

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    // The desktop entry, clima.desktop: Wayland compositors match the window to it by this.
    QGuiApplication::setDesktopFileName(QStringLiteral("clima"));
    // The desktop's proxy (http_proxy, https_proxy, no_proxy) for every request.
    QNetworkProxyFactory::setUseSystemConfiguration(true);
    try {
        weather_window w(QStringLiteral("pict"));
        load_settings();
        w.janela.show();
        return app.exec();
    } catch (const startup_failure &error) {
        report_startup_failure(QString::fromUtf8(error.what()));
    } catch (const settings_error &error) {
        report_startup_failure(QString::fromUtf8(error.what()));
    }
    return 1;
}
