#include "lib/closeout.h"

#include "lib/close-stream.h"
#include "lib/error.h"
#include "lib/exitfail.h"
#include "lib/gettext.h"

#include <cerrno>
#include <cstdio>
#include <unistd.h>

void
close_stdout ()
{
  if (close_stream (stdout) != 0)
    {
      error (0, errno, "%s", _("write error"));
      _exit (exit_failure);
    }

  // Nothing can be reported once standard error itself has failed.
  if (close_stream (stderr) != 0)
    _exit (exit_failure);
}
