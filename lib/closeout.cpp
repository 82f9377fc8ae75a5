#include "closeout.h"

#include "close-stream.h"
#include "error.h"
#include "exitfail.h"
#include "gettext.h"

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
