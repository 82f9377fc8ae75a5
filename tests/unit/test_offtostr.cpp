/*
 * Converts offsets, both 64-bit extremes included, to decimal text in a caller's buffer.
 */
#include "lib/offtostr.h"

#include <gtest/gtest.h>

#include <cstdint>

TEST (offtostr, EndsAtTheEndOfTheBuffer)
{
  struct
  {
    off_t value;
    char const *text;
  } const cases[] = {
    { 0, "0" },
    { 7, "7" },
    { -5, "-5" },
    { 1024, "1024" },
    { INT64_MAX, "9223372036854775807" },
    { INT64_MIN, "-9223372036854775808" },
  };
  for (auto const &c : cases)
    {
      char buf[OFFTOSTR_BUFSIZE];
      char const *s = offtostr (c.value, buf);
      EXPECT_STREQ (s, c.text);
      // The terminating null must fill the last byte, so "7" starts at OFFTOSTR_BUFSIZE - 2.
      EXPECT_EQ (s + strlen (s), buf + OFFTOSTR_BUFSIZE - 1);
    }
}
