// Message-catalog shorthands, so that every translatable text is marked
// the same way for the program and for xgettext.
#pragma once

#include <libintl.h>

// MSGID translated in the current locale.
#define _(msgid) gettext (msgid)
// MSGID marked for translation where it is defined, translated where used.
#define N_(msgid) msgid
