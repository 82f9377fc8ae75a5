/*
 * Loops around read until it succeeds or fails for good.
 */
#include "lib/safe-read.h"

#include <cerrno>
#include <unistd.h>

// Some systems refuse reads larger than this with EINVAL.
constexpr size_t SYS_BUFSIZE_MAX = 2147475456;

size_t
safe_read (int fd, void *buf, size_t count)
{
  while (true)
    {
      ssize_t result = read (fd, buf, count);
      if (0 <= result)
        return result;
      if (errno == EINTR)
        continue;
      // Once cut, count no longer exceeds the limit, so a second EINVAL ends the loop.
      if (errno == EINVAL && SYS_BUFSIZE_MAX < count)
        count = SYS_BUFSIZE_MAX;
      else
        return READ_FAILED;
    }
}
