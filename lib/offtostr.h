// Decimal text of a file offset.
#pragma once

#include <cstddef>
#include <sys/types.h>

// Room for the sign, 19 digits and the terminating null byte.
constexpr size_t OFFTOSTR_BUFSIZE = 21;

// Writes the text so that it ends at the end of BUF; returns its start.
char *offtostr (off_t i, char *buf);
