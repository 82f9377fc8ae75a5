/*
 * Folds and compares byte by byte up to the first difference or the end; unsigned bytes sort
 * non-ASCII after ASCII.
 */
#include "lib/c-strcasecmp.h"

static constexpr unsigned char
c_tolower (unsigned char c)
{
  return 'A' <= c && c <= 'Z' ? c - 'A' + 'a' : c;
}

int
c_strcasecmp (char const *s1, char const *s2)
{
  if (s1 == s2)
    return 0;
  unsigned char c1, c2;
  do
    {
      c1 = c_tolower (*s1++);
      c2 = c_tolower (*s2++);
    }
  while (c1 == c2 && c1 != '\0');
  return c1 - c2;
}
