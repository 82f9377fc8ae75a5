#include "closeout.h"

#include "close-stream.h"
#include "error.h"
#include "exitfail.h"
#include "gettext.h"
#include "quotearg.h"

#include <cerrno>
#include <cstdio>
#include <unistd.h>

static char const *file_name;
static bool ignore_EPIPE;

void
close_stdout_set_file_name (char const *file)
{
  file_name = file;
}

void
close_stdout_set_ignore_EPIPE (bool ignore)
{
  ignore_EPIPE = ignore;
}

void
close_stdout ()
{
  if (close_stream (stdout) != 0 && !(ignore_EPIPE && errno == EPIPE))
    {
      char const *write_error = _("write error");
      if (file_name != nullptr)
        error (0, errno, "%s: %s", quotearg_colon (file_name), write_error);
      else
        error (0, errno, "%s", write_error);
      _exit (exit_failure);
    }

  // Nothing can be reported once standard error itself has failed.
  if (close_stream (stderr) != 0)
    _exit (exit_failure);
}
