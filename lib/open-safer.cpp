/*
 * Hands open's result straight to fd_safer, which passes a failure's -1 through.
 */
#include "lib/open-safer.h"

#include "lib/fd-safer.h"

#include <fcntl.h>

int
open_safer (char const *file, int flags)
{
  return fd_safer (open (file, flags));
}
