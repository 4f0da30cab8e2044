// The program's entry: the window, or the report of a start that failed.
#include "janela.h"
#include "qt_texts.h"
#include "settings.h"
#include "startup_box.h"
#include "utf8_locale.h"

#include <QApplication>

#include <cstdio>
#include <cstdlib>
#include <optional>

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/lsan_interface.h>
#endif

namespace {

// What Qt says while it opens the display, held back: where no display can be opened, Qt's
// last word is a fatal message (and an abort) in English, after its plugins' own lines; the
// program says instead, in one line, which display it could not open, and ends with status 1.
// Where the display opens, the lines held back are passed on as Qt would have written them.
class display_guard
{
public:
    display_guard() { previous = qInstallMessageHandler(&display_guard::hold); }
    ~display_guard()
    {
        qInstallMessageHandler(previous);
        for (const held_message &message : held) {
            const QMessageLogContext context(nullptr, 0, nullptr, message.category.constData());
            previous(message.type, context, message.text);
        }
    }

private:
    struct held_message
    {
        QtMsgType type;
        QByteArray category;
        QString text;
    };

    static void hold(QtMsgType type, const QMessageLogContext &context, const QString &text)
    {
        if (type == QtFatalMsg) {
            std::fprintf(stderr, "clima: %s\n", no_display().toUtf8().constData());
            std::fflush(stderr);
            std::_Exit(1);
        }
        held.append({type, context.category, text});
    }

    static QString no_display()
    {
        QStringList named;
        for (const char *variable : {"WAYLAND_DISPLAY", "DISPLAY"}) {
            if (!qEnvironmentVariableIsEmpty(variable)) {
                named.append(QStringLiteral("%1=%2").arg(QLatin1String(variable),
                    qEnvironmentVariable(variable)));
            }
        }
        if (named.isEmpty()) {
            return QStringLiteral("não há tela gráfica onde abrir a janela: nem DISPLAY nem "
                                  "WAYLAND_DISPLAY estão definidas");
        }
        return QStringLiteral("não foi possível abrir a janela na tela gráfica %1")
            .arg(named.join(QStringLiteral(", ")));
    }

    static inline QList<held_message> held;
    QtMessageHandler previous;
};

// Started without XDG_RUNTIME_DIR (a shell from su, a plain root shell), Qt notes on standard
// error that it uses a runtime folder of its own in the temporary folder, for its look for a
// Flatpak sandbox's files. The program keeps nothing there, and the user has nothing to do
// about it: the line is left out, and every other passed on.
QtMessageHandler qt_default = nullptr;

void without_runtime_note(QtMsgType type, const QMessageLogContext &context, const QString &text)
{
    if (type == QtWarningMsg
        && text.startsWith(
            QLatin1String("QStandardPaths: XDG_RUNTIME_DIR not set, defaulting to '"))) {
        return;
    }
    qt_default(type, context, text);
}

// Once the window is closed the run is over, and the process ends at once: a lookup that the
// close dropped may leave its name to curl's resolver thread, which a name server that never
// answers holds for a minute and more.
[[noreturn]] void end_run(int status)
{
    std::fflush(nullptr);
#if defined(__SANITIZE_ADDRESS__)
    // What the teardown skips is still reachable: a leak is only what nothing holds.
    __lsan_do_leak_check();
#endif
    std::_Exit(status);
}

} // namespace

int main(int, char *argv[])
{
    use_utf8_locale();
    // The program reads no command line, Qt's options (-display, -platform…) among them: Qt is
    // given the program's name alone.
    int qt_argc = 1;
    qt_default = qInstallMessageHandler(&without_runtime_note);
    std::optional<display_guard> guard(std::in_place);
    QApplication app(qt_argc, argv);
    guard.reset();
    use_portuguese_qt_texts(app);
    // The desktop entry, clima.desktop: Wayland compositors match the window to it by this.
    QGuiApplication::setDesktopFileName(QStringLiteral("clima"));
    try {
        weather_ui ui(QStringLiteral("pict"));
        // Each lookup reads the settings again; this first reading is only for its failure,
        // so that a missing key stops the start with its message rather than every lookup.
        load_settings();
        ui.janela.show();
        end_run(app.exec());
    } catch (const startup_failure &error) {
        report_startup_failure(QString::fromUtf8(error.what()));
    } catch (const settings_error &error) {
        report_startup_failure(QString::fromUtf8(error.what()), error.page);
    }
    return 1;
}
