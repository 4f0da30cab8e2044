// Qt's own texts in the program's language.
#pragma once

class QCoreApplication;

// Qt's own texts (the entry's context menu, the buttons of a message box) in Brazilian
// Portuguese, as the program's are, whatever the user's locale; in English where Qt's
// translations (Debian's qt6-translations-l10n) are not installed.
void use_portuguese_qt_texts(QCoreApplication &app);
