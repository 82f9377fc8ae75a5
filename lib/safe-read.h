// read that retries after interruption.
#pragma once

#include <cstddef>
#include <cstdint>

// What safe_read returns on failure, with errno set.
constexpr size_t READ_FAILED = SIZE_MAX;

// Bytes read, 0 at end of input, or READ_FAILED.
size_t safe_read (int fd, void *buf, size_t count);
