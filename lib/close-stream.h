// Close a stream and tell whether everything written reached its destination.
#pragma once

#include <cstdio>

// 0 on success; EOF on failure, with errno set (0 when the cause is unknown).
int close_stream (FILE *stream);
