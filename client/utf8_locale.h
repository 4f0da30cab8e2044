// The character type of a UTF-8 locale, before Qt starts.
#pragma once

// Qt needs a UTF-8 locale, and where the environment names none (a login without
// /etc/default/locale, env -i) it switches the character type to one itself, with four lines
// on standard error at every start. The same switch, made first in main, is silent.
void use_utf8_locale();
