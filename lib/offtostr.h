// Decimal text of a file offset, without printf, whose length modifiers
// differ with the width of off_t.
#pragma once

#include <cstddef>
#include <sys/types.h>

// Room for the sign, 19 digits and the terminating null byte.
constexpr size_t OFFTOSTR_BUFSIZE = 21;

// Writes the text of I, null-terminated, so that it ends at the end of BUF
// (OFFTOSTR_BUFSIZE bytes); returns its start.
char *offtostr (off_t i, char *buf);
