/*
 * Runs the caller's converter, then judges the outcome by its end pointer, value and errno.
 */
#include "lib/xstrtod.h"

#include <cerrno>

bool
xstrtod (char const *str, char const **ptr, double *result,
         double (*convert) (char const *, char **))
{
  char *terminator;
  // Cleared first, since a successful conversion may leave an old ERANGE standing.
  errno = 0;
  double val = convert (str, &terminator);

  bool ok = true;
  if (terminator == str || (ptr == nullptr && *terminator != '\0'))
    ok = false;
  // An underflow all the way to 0 is an acceptable 0.
  else if (val != 0 && errno == ERANGE)
    ok = false;

  if (ptr != nullptr)
    *ptr = terminator;
  *result = val;
  return ok;
}
