#include "error.h"

#include "gettext.h"
#include "progname.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

void (*error_print_progname) () = nullptr;
unsigned int error_message_count = 0;
int error_one_per_line = 0;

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

static void
print_progname (char const *suffix)
{
  if (error_print_progname != nullptr)
    error_print_progname ();
  else
    fprintf (stderr, "%s%s", program_name, suffix);
}

static void
error_tail (int status, int errnum, char const *format, va_list args)
{
  vfprintf (stderr, format, args);
  ++error_message_count;
  if (errnum != 0)
    print_errno_message (errnum);
  putc ('\n', stderr);
  fflush (stderr);
  if (status != 0)
    exit (status);
}

void
error (int status, int errnum, char const *format, ...)
{
  flush_stdout ();
  print_progname (": ");

  va_list args;
  va_start (args, format);
  error_tail (status, errnum, format, args);
  va_end (args);
}

void
error_at_line (int status, int errnum, char const *file_name,
               unsigned int line_number, char const *format, ...)
{
  if (error_one_per_line != 0)
    {
      static char const *old_file_name;
      static unsigned int old_line_number;

      if (line_number == old_line_number
          && (file_name == old_file_name
              || (file_name != nullptr && old_file_name != nullptr
                  && strcmp (old_file_name, file_name) == 0)))
        return;

      old_file_name = file_name;
      old_line_number = line_number;
    }

  flush_stdout ();
  print_progname (":");
  if (file_name != nullptr)
    fprintf (stderr, "%s:%u: ", file_name, line_number);
  else
    putc (' ', stderr);

  va_list args;
  va_start (args, format);
  error_tail (status, errnum, format, args);
  va_end (args);
}
