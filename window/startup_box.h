// The report of a start that failed.
#pragma once

#include <QString>

// One line on standard error and a message box: started from a menu, a person sees no
// standard error. page, where there is one, is a link in the box.
void report_startup_failure(const QString &message, const QString &page = {});
