#include "lib/error.h"

#include "lib/gettext.h"
#include "lib/progname.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

static bool
is_open (int fd)
{
  return 0 <= fcntl (fd, F_GETFL);
}

// Write pending standard output first, so that the two streams stay in
// order on a shared terminal; a closed descriptor 1 is never written into.
static void
flush_stdout ()
{
  if (is_open (STDOUT_FILENO))
    fflush (stdout);
}

static void
print_errno_message (int errnum)
{
  char const *s = strerror (errnum);
  if (s == nullptr)
    s = _("Unknown system error");
  fputs (": ", stderr);
  if (*s == '\0')
    fprintf (stderr, _("Unknown error %d"), errnum);
  else
    fputs (s, stderr);
}

void
error (int status, int errnum, char const *format, ...)
{
  flush_stdout ();
  fprintf (stderr, "%s: ", program_name);

  va_list args;
  va_start (args, format);
  vfprintf (stderr, format, args);
  va_end (args);

  if (errnum != 0)
    print_errno_message (errnum);
  putc ('\n', stderr);
  fflush (stderr);
  if (status != 0)
    exit (status);
}
