/*
 * Finds a keyword from its prefix in a null-terminated list and explains a failed lookup on
 * standard error. xargmatch ties the steps together: a negative result from argmatch leads to the
 * message, then the keyword list, then exit_fn. The value table is only compared as raw bytes,
 * entry i belonging to keyword i.
 */
#include "lib/argmatch.h"

#include "lib/error.h"
#include "lib/gettext.h"
#include "lib/quotearg.h"

#include <cstdio>
#include <cstring>

static char const *
value_at (void const *vallist, size_t valsize, ptrdiff_t i)
{
  return static_cast<char const *> (vallist) + valsize * i;
}

// Whether keywords I and J map to different values.
static bool
values_differ (void const *vallist, size_t valsize, ptrdiff_t i, ptrdiff_t j)
{
  return (vallist == nullptr
          || memcmp (value_at (vallist, valsize, i),
                     value_at (vallist, valsize, j), valsize) != 0);
}

ptrdiff_t
argmatch (char const *arg, char const *const *arglist, void const *vallist,
          size_t valsize)
{
  size_t arglen = strlen (arg);
  ptrdiff_t matchind = -1;
  bool ambiguous = false;

  for (ptrdiff_t i = 0; arglist[i] != nullptr; i++)
    {
      // Only arglen bytes are compared, so an empty argument matches every keyword and is
      // ambiguous unless all their values agree.
      if (strncmp (arglist[i], arg, arglen) != 0)
        continue;
      // An exact match wins over any abbreviation seen before it.
      if (strlen (arglist[i]) == arglen)
        return i;
      // Comparing with the first match is enough, since values that all equal it equal each other.
      // The loop goes on after an ambiguity because an exact match may still follow.
      if (matchind == -1)
        matchind = i;
      else if (values_differ (vallist, valsize, matchind, i))
        ambiguous = true;
    }
  return ambiguous ? -2 : matchind;
}

void
argmatch_invalid (char const *context, char const *value, ptrdiff_t problem)
{
  char const *format = (problem == -1
                        ? _("invalid argument %s for %s")
                        : _("ambiguous argument %s for %s"));
  error (0, 0, format, quotearg_n_style (0, locale_quoting_style, value),
         quote_n (1, context));
}

void
argmatch_valid (char const *const *arglist, void const *vallist,
                size_t valsize)
{
  fputs (_("Valid arguments are:"), stderr);
  ptrdiff_t line_start = 0;
  // Synonyms share a line only when they are adjacent in the list: values 1, 1, 2, 1 give three
  // lines.
  for (ptrdiff_t i = 0; arglist[i] != nullptr; i++)
    if (i == 0 || values_differ (vallist, valsize, line_start, i))
      {
        fprintf (stderr, "\n  - %s", quote (arglist[i]));
        line_start = i;
      }
    else
      fprintf (stderr, ", %s", quote (arglist[i]));
  putc ('\n', stderr);
}

ptrdiff_t
xargmatch (char const *context, char const *arg, char const *const *arglist,
           void const *vallist, size_t valsize, argmatch_exit_fn exit_fn)
{
  ptrdiff_t res = argmatch (arg, arglist, vallist, valsize);
  if (res >= 0)
    return res;

  argmatch_invalid (context, arg, res);
  argmatch_valid (arglist, vallist, valsize);
  exit_fn ();
  return -1;
}
