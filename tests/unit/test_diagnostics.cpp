/*
 * Checks the library's helpers for program names, error messages, allocation, stream closing and
 * descriptors at their edge cases. Calls that return are checked in the test process, with
 * stderr_of catching their messages; calls that end the program run in the child process of a
 * GoogleTest death test, which matches how it ended and its standard error. program_name outlives
 * a test, so the tests whose expected text starts with the name set it first.
 */
#include "lib/close-stream.h"
#include "lib/error.h"
#include "lib/fd-safer.h"
#include "lib/progname.h"
#include "lib/safe-read.h"
#include "lib/xmalloc.h"
#include "skips.h"
#include "stderr-capture.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <unistd.h>

TEST (set_program_name, KeepsTheNameAsInvokedButForUninstalledBuilds)
{
  // A directory part ending in "/.libs/" goes, and then a leading "lt-", which may leave nothing,
  // as in the last row; ".libs/rivu" has no slash before ".libs" and stays whole.
  struct
  {
    char const *argv0;
    char const *name;
  } const cases[] = {
    { "rivu", "rivu" },
    { "/usr/bin/rivu", "/usr/bin/rivu" },
    { "./rivu", "./rivu" },
    { "build/src/.libs/lt-rivu", "rivu" },
    { "build/src/.libs/rivu", "rivu" },
    { ".libs/rivu", ".libs/rivu" },
    { "x/.libs/lt-", "" },
  };
  for (auto const &c : cases)
    {
      set_program_name (c.argv0);
      EXPECT_STREQ (program_name, c.name) << c.argv0;
    }
}

TEST (set_program_name, NullArgv0Aborts)
{
  SKIP_UNDER_EMULATION ("it reports the signal that ended the program on"
                        " the program's standard error");
  EXPECT_DEATH (set_program_name (nullptr),
                "^A NULL argv\\[0\\] was passed through an exec system call\\.\n$");
}

TEST (error, FormatsProgramNameMessageAndSystemText)
{
  set_program_name ("prog");
  std::string text = stderr_of ([] {
    error (0, 0, "plain %d", 1);
    error (0, ENOENT, "with %s", "errno");
    error (0, 123456, "unknown");
  });
  // The C library's texts, for a number it knows no error of too.
  EXPECT_EQ (text, std::string ("prog: plain 1\n")
                       + "prog: with errno: " + strerror (ENOENT) + "\n"
                       + "prog: unknown: " + strerror (123456) + "\n");
}

TEST (error, NonZeroStatusExits)
{
  set_program_name ("prog");
  EXPECT_EXIT (
      {
        error (3, 0, "fatal");
        error (0, 0, "not reached");
      },
      testing::ExitedWithCode (3), "^prog: fatal\n$");
}

TEST (error, PendingStandardOutputComesFirst)
{
  set_program_name ("prog");
  // The redirection happens in the child, so the test's own standard output stays as it was.
  EXPECT_EXIT (
      {
        // Both streams into one file, as on a shared terminal.
        dup2 (STDERR_FILENO, STDOUT_FILENO);
        fputs ("pending output, ", stdout);
        error (1, 0, "then the message");
      },
      testing::ExitedWithCode (1), "^pending output, prog: then the message\n$");
}

TEST (error, NonZeroStatusRunsTheExitHandlers)
{
  set_program_name ("prog");
  EXPECT_EXIT (
      {
        atexit ([] { fputs ("handler ran\n", stderr); });
        error (4, 0, "fatal");
      },
      testing::ExitedWithCode (4), "^prog: fatal\nhandler ran\n$");
}

TEST (xmalloc, SizeOverflowDies)
{
  // The product is SIZE_MAX + 1, which wraps to 0: unchecked, it would pass as a request for no
  // bytes.
  EXPECT_EXIT (xnmalloc (SIZE_MAX / 8 + 1, 8), testing::ExitedWithCode (1),
               ": memory exhausted\n$");
}

TEST (xmalloc, ZeroSizedObjectsNeverOverflow)
{
  free (xnmalloc (SIZE_MAX, 0));
  free (xnmalloc (0, 0));
}

TEST (xmalloc, ReallocToZeroFrees)
{
  void *p = xmalloc (16);
  // The call has freed p, so no free follows.
  EXPECT_EQ (xrealloc (p, 0), nullptr);
}

TEST (close_stream, ClosedDescriptorWithNothingPendingIsNoError)
{
  // The stream gets a duplicate, so that closing its descriptor behind its back leaves the real
  // standard output open.
  FILE *f = fdopen (dup (STDOUT_FILENO), "w");
  close (fileno (f));
  EXPECT_EQ (close_stream (f), 0);
}

TEST (close_stream, PendingDataOnAClosedDescriptorFails)
{
  FILE *f = fdopen (dup (STDOUT_FILENO), "w");
  // Without a flush the text stays in the buffer, and the write fails only when close_stream
  // flushes it.
  fputs ("pending", f);
  close (fileno (f));
  EXPECT_EQ (close_stream (f), EOF);
  EXPECT_EQ (errno, EBADF);
}

TEST (close_stream, EarlierErrorWithoutCauseGivesErrnoZero)
{
  FILE *f = fopen ("/dev/null", "r");
  fputc ('x', f);  // writing a read-only stream sets its error indicator
  ASSERT_TRUE (ferror (f));
  EXPECT_EQ (close_stream (f), EOF);
  // The failed fputc may have set errno itself, so close_stream must clear it.
  EXPECT_EQ (errno, 0);
}

namespace {

// Standard input as it was when made, put back when destroyed, so that a
// test that closes or replaces descriptor 0 leaves it as it found it
// however the test ends.
struct stdin_restorer
{
  int saved = dup (STDIN_FILENO);  // -1 when standard input was closed

  ~stdin_restorer ()
  {
    // A descriptor 0 that was closed at first is closed again, whatever the test opened there.
    if (saved < 0)
      close (STDIN_FILENO);
    else
      {
        dup2 (saved, STDIN_FILENO);
        close (saved);
      }
  }
};

} // namespace

TEST (fd_safer, MovesLowDescriptorsUp)
{
  // Made before the close, or it would have nothing to save.
  stdin_restorer restorer;
  close (STDIN_FILENO);
  int fd = open ("/dev/null", O_RDONLY);
  ASSERT_EQ (fd, STDIN_FILENO);
  int safe = fd_safer (fd);
  EXPECT_GE (safe, 3);
  // The low descriptor must be closed once its duplicate exists.
  EXPECT_EQ (fcntl (STDIN_FILENO, F_GETFD), -1);
  close (safe);
}

TEST (safe_read, ReportsFailureWithErrno)
{
  char c;
  EXPECT_EQ (safe_read (-1, &c, 1), READ_FAILED);
  EXPECT_EQ (errno, EBADF);
}
