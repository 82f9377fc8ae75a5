#include "lib/progname.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

char const *program_name = nullptr;

void
set_program_name (char const *argv0)
{
  if (argv0 == nullptr)
    {
      fputs ("A NULL argv[0] was passed through an exec system call.\n", stderr);
      abort ();
    }

  char const *slash = strrchr (argv0, '/');
  char const *base = slash != nullptr ? slash + 1 : argv0;

  // A program run from a build tree's uninstalled-library directory is
  // known by its base name, without the wrapper's "lt-" prefix.
  constexpr char libs_dir[] = "/.libs/";
  constexpr size_t libs_len = sizeof libs_dir - 1;
  if (base - argv0 >= static_cast<long> (libs_len)
      && strncmp (base - libs_len, libs_dir, libs_len) == 0)
    {
      argv0 = base;
      if (strncmp (base, "lt-", 3) == 0)
        argv0 = base + 3;
    }

  program_name = argv0;
}
