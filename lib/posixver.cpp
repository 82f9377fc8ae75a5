/*
 * Reads the environment afresh on each call, falling back to a default for unusable text.
 */
#include "lib/posixver.h"

#include <algorithm>
#include <climits>
#include <cstdlib>

constexpr long DEFAULT_POSIX2_VERSION = 199209;

int
posix2_version ()
{
  long v = DEFAULT_POSIX2_VERSION;
  char const *s = getenv ("_POSIX2_VERSION");
  if (s != nullptr && *s != '\0')
    {
      char *e;
      long i = strtol (s, &e, 10);
      if (*e == '\0')
        v = i;
    }
  // Where long is wider than int, 3000000000 becomes 2147483647 instead of wrapping.
  return std::clamp<long> (v, INT_MIN, INT_MAX);
}
