// Closing a stream with the verdict on everything written to it: fclose
// alone misses a write that failed earlier and left only the error flag.
#pragma once

#include <cstdio>

// Close STREAM; 0 when every write and the close succeeded, EOF otherwise,
// with errno set (0 when the cause is unknown).  A stream whose descriptor
// was closed already, with nothing left to write, closes without error.
int close_stream (FILE *stream);
