// The update action: the lookup of the city in city_get, its two lines on standard output, and
// the window's new texts and picture.
#include "atualizar.h"

#include "held_input.h"
#include "output_line.h"
#include "request.h"
#include "settings.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>

#include <cstdio>

namespace {

void write_line(const QByteArray &line)
{
    std::fwrite(line.constData(), 1, line.size(), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
}

void report_failure(const char *what)
{
    std::fprintf(stderr, "clima: %s\n", what);
    std::fflush(stderr);
}

// Where the account's plan, and with it the limit of lookups, is seen and changed.
constexpr char plans_page[] = "https://home.openweathermap.org/subscriptions";

struct busy_cursor
{
    busy_cursor() { QApplication::setOverrideCursor(Qt::WaitCursor); }
    ~busy_cursor() { QApplication::restoreOverrideCursor(); }
    busy_cursor(const busy_cursor &) = delete;
    busy_cursor &operator=(const busy_cursor &) = delete;
};

void show_failure(weather_ui &ui, const QString &message)
{
    ui.resultado1->setText(message);
    ui.resultado1->setFont(montserrat(8));
    ui.foto->show_picture(picture_id::erro);
}

// The service's refusal in the window, where the failure message goes, and on standard error
// with the service's own reason and where to look at the key.
void show_refusal(weather_ui &ui, service_refusal refusal, const QJsonObject &informacao)
{
    const QString reason = escaped_for_line(informacao.value(QLatin1String("message")).toString());
    const QString page = QLatin1String(api_keys_page);
    if (refusal == service_refusal::key) {
        report_failure(qPrintable(
            QStringLiteral("o serviço recusou a chave (%1); confira a chave em %2: uma chave nova "
                           "leva algumas horas para começar a funcionar")
                .arg(reason, page)));
        show_failure(ui, key_refused);
        return;
    }
    if (refusal == service_refusal::limit) {
        report_failure(qPrintable(
            QStringLiteral("a chave passou do seu limite de consultas por agora (%1); confira o "
                           "plano da sua conta em %2")
                .arg(reason, QLatin1String(plans_page))));
        show_failure(ui, limit_spent);
        return;
    }
    // The code is the one the service wrote in its answer, not the HTTP status.
    report_failure(
        qPrintable(QStringLiteral("o serviço falhou (%1, código %2 do serviço); tente mais tarde")
                       .arg(reason, escaped_for_line(answer_code(informacao)))));
    show_failure(ui, service_failed);
}

void show_report(weather_ui &ui, const QString &cidade, int horas, const QJsonObject &informacao)
{
    weather_report report;
    try {
        report = read_report(informacao);
    } catch (...) {
        const service_refusal refusal = read_refusal(informacao);
        if (refusal != service_refusal::none) {
            show_refusal(ui, refusal, informacao);
            return;
        }
        show_failure(ui, city_not_found);
        return;
    }
    write_line(QStringLiteral("%1 %2 %3 %4 %5")
                   .arg(report.atual, report.maximo, report.minimo, escaped_for_line(report.clima))
                   .arg(horas)
                   .toUtf8());
    ui.resultado->setText(u'º' + report.atual);
    ui.resultado->setFont(montserrat(20));
    ui.maxmin->setText(u'º' + report.minimo + QStringLiteral("/º") + report.maximo);
    ui.resultado1->setText(cidade);
    ui.resultado1->setFont(montserrat(10));
    ui.foto->show_picture(choose_image(report.clima, horas));
}

void look_up(weather_ui &ui)
{
    const QString cidade = ui.city_get->text();
    const int horas = ui.current_hour();
    const busy_cursor cursor;
    held_input input;
    try {
        const QJsonObject informacao = fetch_weather(cidade);
        write_line(answer_line(informacao));
        show_report(ui, cidade, horas, informacao);
    } catch (const lookup_abandoned &) {
        // Closing the window ends the program, and the lookup's event loop with it.
        report_failure("a janela foi fechada durante a consulta");
        return;
    } catch (const std::exception &error) {
        report_failure(error.what());
    } catch (...) {
        report_failure("falha inesperada durante a consulta");
    }
    input.let_through();
}

// The action's own state: a lookup under way, and the presses of botao that came meanwhile,
// each run once it ends.
struct lookup_queue
{
    bool under_way = false;
    int presses_waiting = 0;
};

// One lookup at a time in the whole program, whichever window's press it is.
lookup_queue lookups;

} // namespace

// The lookup's event loop holds user input back, but runs timers, D-Bus (a screen reader's press
// of botao) and posted events: a press that comes meanwhile waits for the end of the run, as a
// held click does, and then runs once; two lookups never overlap.
void atualizar(weather_ui &ui)
{
    if (lookups.under_way) {
        ++lookups.presses_waiting;
        return;
    }
    lookups.under_way = true;
    look_up(ui);
    lookups.under_way = false;
    if (lookups.presses_waiting > 0) {
        --lookups.presses_waiting;
        QMetaObject::invokeMethod(
            &ui.janela, [&ui] { atualizar(ui); }, Qt::QueuedConnection);
    }
}
