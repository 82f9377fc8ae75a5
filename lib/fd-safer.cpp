/*
 * Duplicates a low descriptor to a higher one before closing it; other values, including -1, pass
 * through unchanged.
 */
#include "lib/fd-safer.h"

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

int
fd_safer (int fd)
{
  if (STDIN_FILENO <= fd && fd <= STDERR_FILENO)
    {
      int f = fcntl (fd, F_DUPFD, STDERR_FILENO + 1);
      int saved_errno = errno;
      close (fd);
      errno = saved_errno;
      fd = f;
    }
  return fd;
}
