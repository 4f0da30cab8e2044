// The program's entry, and the message box of a start that failed.
#include "janela.h"
#include "settings.h"
#include "startup_box.h"

#include <QApplication>
#include <QMessageBox>
#include <QNetworkProxyFactory>

#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include <langinfo.h>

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

namespace {

// Qt needs a UTF-8 locale, and where the environment names none (a login without
// /etc/default/locale, env -i) it switches the character type to one itself, with four lines
// on standard error at every start. The same switch, made before Qt looks, is silent.
void use_utf8_locale()
{
    std::setlocale(LC_ALL, "");
    const char *codeset = nl_langinfo(CODESET);
    if (std::strcmp(codeset, "UTF-8") == 0 || std::strcmp(codeset, "utf8") == 0) {
        return;
    }
    std::string name = std::setlocale(LC_CTYPE, nullptr);
    name = name.substr(0, name.find_first_of(".@"));
    std::string utf8 = name == "C" || name == "POSIX" ? "C.UTF-8" : name + ".UTF-8";
    if (!std::setlocale(LC_CTYPE, utf8.c_str())) {
        utf8 = "C.UTF-8";
    }
    // LC_ALL, where it is set, overrides LC_CTYPE.
    const char *all = std::getenv("LC_ALL");
    setenv(all && *all ? "LC_ALL" : "LC_CTYPE", utf8.c_str(), 1);
}

} // namespace

int main(int argc, char *argv[])
{
    use_utf8_locale();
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
