// The program's entry, and the message box of a start that failed.
#include "janela.h"
#include "settings.h"
#include "startup_box.h"

#include <QApplication>
#include <QMessageBox>
#include <QNetworkProxyFactory>

#include <cstdio>

void report_startup_failure(const QString &message, const QString &page)
{
    std::fprintf(stderr, "clima: %s\n", message.toUtf8().constData());
    std::fflush(stderr);
    QString text = message.toHtmlEscaped();
    if (!page.isEmpty()) {
        text.replace(page.toHtmlEscaped(),
            QStringLiteral("<a href=\"%1\">%1</a>").arg(page.toHtmlEscaped()));
    }
    QMessageBox box(QMessageBox::Critical, QStringLiteral("Clima"), text);
    box.setTextFormat(Qt::RichText);
    box.exec();
}

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    // The desktop entry, clima.desktop: Wayland compositors match the window to it by this.
    QGuiApplication::setDesktopFileName(QStringLiteral("clima"));
    // The desktop's proxy (http_proxy, https_proxy, no_proxy) for every request.
    QNetworkProxyFactory::setUseSystemConfiguration(true);
    try {
        weather_ui ui(QStringLiteral("pict"));
        // Each lookup reads the settings again; this first reading is only for its failure,
        // so that a missing key stops the start with its message rather than every lookup.
        load_settings();
        ui.janela.show();
        return app.exec();
    } catch (const startup_failure &error) {
        report_startup_failure(QString::fromUtf8(error.what()));
    } catch (const settings_error &error) {
        report_startup_failure(QString::fromUtf8(error.what()), error.page);
    }
    return 1;
}
