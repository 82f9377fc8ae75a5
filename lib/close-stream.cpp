#include "lib/close-stream.h"

#include <cerrno>
#include <stdio_ext.h>

int
close_stream (FILE *stream)
{
  bool const some_pending = __fpending (stream) != 0;
  bool const prev_fail = ferror (stream) != 0;
  bool const fclose_fail = fclose (stream) != 0;

  // A stream whose descriptor was already closed, with nothing left to
  // write, closes without error: that is EBADF with nothing pending.
  if (prev_fail || (fclose_fail && (some_pending || errno != EBADF)))
    {
      if (!fclose_fail)
        errno = 0;
      return EOF;
    }
  return 0;
}
