/*
 * Wraps malloc and realloc so that a failed request ends in xalloc_die.
 */
#include "lib/xmalloc.h"

#include "lib/xalloc-die.h"

#include <cstdlib>

void *
xmalloc (size_t n)
{
  void *p = malloc (n);
  // malloc (0) may return null without having failed.
  if (p == nullptr && n != 0)
    xalloc_die ();
  return p;
}

void *
xnmalloc (size_t n, size_t s)
{
  size_t size;
  if (__builtin_mul_overflow (n, s, &size))
    xalloc_die ();
  return xmalloc (size);
}

char *
xcharalloc (size_t n)
{
  return static_cast<char *> (xmalloc (n));
}

void *
xrealloc (void *p, size_t n)
{
  // What realloc does with size 0 differs between C libraries, so free here.
  if (n == 0 && p != nullptr)
    {
      free (p);
      return nullptr;
    }
  p = realloc (p, n);
  if (p == nullptr && n != 0)
    xalloc_die ();
  return p;
}
