// read that retries after interruption: a signal arriving while the
// program waits for input is not an input error.
#pragma once

#include <cstddef>
#include <cstdint>

// What safe_read returns on failure, with errno set.
constexpr size_t READ_FAILED = SIZE_MAX;

// Read up to COUNT bytes from FD into BUF, again after EINTR, and with COUNT
// cut down where the system refuses so large a read.  Bytes read (fewer than
// COUNT is not the end), 0 at end of input, or READ_FAILED.
size_t safe_read (int fd, void *buf, size_t count);
