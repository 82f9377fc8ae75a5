// Message-catalog shorthands used by every unit.
#pragma once

#include <libintl.h>

#define _(msgid) gettext (msgid)
#define N_(msgid) msgid
