#include "lib/c-strcasecmp.h"

#include <gtest/gtest.h>

static int
sign (int v)
{
  return (0 < v) - (v < 0);
}

TEST (c_strcasecmp, FoldsOnlyAsciiCapitals)
{
  struct
  {
    char const *s1;
    char const *s2;
    int order;
  } const cases[] = {
    { "", "", 0 },
    { "UTF-8", "utf-8", 0 },
    { "gb18030", "GB18030", 0 },
    { "a", "B", -1 },
    { "B", "a", 1 },
    { "abc", "AB", 1 },
    { "AB", "abc", -1 },
    // Capitals become small letters, not the other way round.
    { "[", "a", -1 },
    // Bytes above ASCII are neither folded nor signed.
    { "\xc9", "\xe9", -1 },
    { "\xe9", "a", 1 },
  };
  for (auto const &c : cases)
    EXPECT_EQ (sign (c_strcasecmp (c.s1, c.s2)), c.order)
        << '"' << c.s1 << "\" vs \"" << c.s2 << '"';
}
