/*
 * Prints the message first, then shows it in a box that needs a QApplication and blocks until
 * closed.
 */
#include "startup_box.h"

#include <QMessageBox>

#include <cstdio>

void report_startup_failure(const QString &message, const QString &page)
{
    std::fprintf(stderr, "clima: %s\n", message.toUtf8().constData());
    std::fflush(stderr);
    QString text = message.toHtmlEscaped();
    if (!page.isEmpty()) {
        // page is escaped as text was, or one with "&" would never match; without a match no link
        // appears.
        text.replace(page.toHtmlEscaped(),
            QStringLiteral("<a href=\"%1\">%1</a>").arg(page.toHtmlEscaped()));
    }
    QMessageBox box(QMessageBox::Critical, QStringLiteral("Clima"), text);
    box.setTextFormat(Qt::RichText);
    box.exec();
}
