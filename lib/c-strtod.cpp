#include "lib/c-strtod.h"

#include <cerrno>
#include <clocale>
#include <cstdlib>
#include <cstring>

double
c_strtod (char const *nptr, char **endptr)
{
  // The name must be copied: the next setlocale may overwrite it.
  char *saved_locale = nullptr;
  char const *current = setlocale (LC_NUMERIC, nullptr);
  if (current != nullptr)
    {
      saved_locale = strdup (current);
      if (saved_locale == nullptr)
        {
          // Look like a text with nothing to convert.
          if (endptr != nullptr)
            *endptr = const_cast<char *> (nptr);
          return 0;
        }
      setlocale (LC_NUMERIC, "C");
    }

  double r = strtod (nptr, endptr);

  if (saved_locale != nullptr)
    {
      int saved_errno = errno;
      setlocale (LC_NUMERIC, saved_locale);
      free (saved_locale);
      errno = saved_errno;
    }
  return r;
}
