#include "quotearg.h"

#include "xmalloc.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>

struct slotvec
{
  size_t size;
  char *val;
};

static slotvec slots[2];

char const *
quote_n (int n, char const *arg)
{
  if (n < 0 || 2 <= n)
    abort ();
  int saved_errno = errno;
  size_t len = strlen (arg);
  slotvec &s = slots[n];
  if (s.size < len + 3)
    {
      s.size = len + 3;
      s.val = static_cast<char *> (xrealloc (s.val, s.size));
    }
  s.val[0] = '\'';
  memcpy (s.val + 1, arg, len);
  s.val[len + 1] = '\'';
  s.val[len + 2] = '\0';
  errno = saved_errno;
  return s.val;
}

char const *
quote (char const *arg)
{
  return quote_n (0, arg);
}

char const *
quotearg_colon (char const *arg)
{
  return arg;
}

// Temporary: the style is not looked at until the full engine is merged.
char *
quotearg_n_style (int n, enum quoting_style, char const *arg)
{
  return const_cast<char *> (quote_n (n, arg));
}
