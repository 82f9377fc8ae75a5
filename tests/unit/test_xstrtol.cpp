/*
 * Checks the conversion of text with an optional multiplier suffix to unsigned integers, by
 * xstrtoumax and xstrtoul. A table pairs input and permitted suffixes with the expected value and
 * error code, and further tests cover the end position, bases that cannot be used and the limit of
 * unsigned long. Results are preset to a marker before the calls where it matters whether anything
 * was stored: invalid input leaves the marker, while overflow stores the maximum and a bad suffix
 * stores what was converted so far.
 */
#include "lib/xstrtol.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstdio>
#include <cstring>

// Marks a result that must not be stored.
constexpr uintmax_t UNTOUCHED = 4242;

// The "0" is no multiplier itself: it permits a second part after a letter, as in "KB" or "KiB".
// Lowercase g is absent, so "10g" is refused.
constexpr char COUNT_SUFFIXES[] = "bkKmMGTPEZY0";

// One call and its outcome. An empty valid_suffixes refuses trailing text, while a null one
// accepts it unread; value is what the result variable holds afterwards, including on errors.
struct suffix_case
{
  char const *text;
  char const *valid_suffixes;
  uintmax_t value;
  strtol_error err;
};

TEST (xstrtoumax, ValuesAndResults)
{
  char const *const counts = COUNT_SUFFIXES;
  // A bare letter or "iB" counts in powers of 1024, "B" or "D" after the letter in powers of 1000,
  // but b stays 512 even as "bB". The limits assume a 64-bit uintmax_t: "16E" is 16 * 2^60 = 2^64,
  // one too many, while "18EB" is 18 * 10^18 and still fits below about 18.4 * 10^18. A missing
  // number counts as 1 if a permitted suffix follows, so "K" is 1024.
  suffix_case const cases[] = {
    { "10", counts, 10, LONGINT_OK },
    { "10K", counts, 10 * 1024, LONGINT_OK },
    { "10KiB", counts, 10 * 1024, LONGINT_OK },
    { "10KB", counts, 10 * 1000, LONGINT_OK },
    { "10KD", counts, 10 * 1000, LONGINT_OK },
    { "2M", counts, 2 * 1024 * 1024, LONGINT_OK },
    { "2MB", counts, 2 * 1000 * 1000, LONGINT_OK },
    { "3m", counts, 3 * 1024 * 1024, LONGINT_OK },
    { "1b", counts, 512, LONGINT_OK },
    { "1bB", counts, 512, LONGINT_OK },
    { "K", counts, 1024, LONGINT_OK },
    { "MB", counts, 1000000, LONGINT_OK },
    { "+5", counts, 5, LONGINT_OK },
    { "  7k", counts, 7 * 1024, LONGINT_OK },
    { "10Ki", counts, 10 * 1024, LONGINT_INVALID_SUFFIX_CHAR },
    { "10x", counts, 10, LONGINT_INVALID_SUFFIX_CHAR },
    { "10KBx", counts, 10 * 1000, LONGINT_INVALID_SUFFIX_CHAR },
    { "10g", counts, 10, LONGINT_INVALID_SUFFIX_CHAR },
    { "10B", counts, 10, LONGINT_INVALID_SUFFIX_CHAR },
    { "10 ", counts, 10, LONGINT_INVALID_SUFFIX_CHAR },
    { "-1", counts, UNTOUCHED, LONGINT_INVALID },
    { " \t-1", counts, UNTOUCHED, LONGINT_INVALID },
    { "", counts, UNTOUCHED, LONGINT_INVALID },
    { "   ", counts, UNTOUCHED, LONGINT_INVALID },
    { "x", counts, UNTOUCHED, LONGINT_INVALID },
    { "8E", counts, UINTMAX_C (1) << 63, LONGINT_OK },
    { "18EB", counts, UINTMAX_C (18000000000000000000), LONGINT_OK },
    { "19EB", counts, UINTMAX_MAX, LONGINT_OVERFLOW },
    { "16E", counts, UINTMAX_MAX, LONGINT_OVERFLOW },
    { "1Y", counts, UINTMAX_MAX, LONGINT_OVERFLOW },
    { "18446744073709551615", counts, UINTMAX_MAX, LONGINT_OK },
    { "18446744073709551616", counts, UINTMAX_MAX, LONGINT_OVERFLOW },
    { "18446744073709551616x", counts, UINTMAX_MAX,
      LONGINT_INVALID_SUFFIX_CHAR_WITH_OVERFLOW },
    { "99999999999999999999K", counts, UINTMAX_MAX, LONGINT_OVERFLOW },
    { "20EBx", counts, UINTMAX_MAX,
      LONGINT_INVALID_SUFFIX_CHAR_WITH_OVERFLOW },

    // No suffix at all.
    { "5", "", 5, LONGINT_OK },
    { "5K", "", 5, LONGINT_INVALID_SUFFIX_CHAR },
    { "K", "", UNTOUCHED, LONGINT_INVALID },

    // Any trailing text is left unread.
    { "10x", nullptr, 10, LONGINT_OK },
    { "K", nullptr, UNTOUCHED, LONGINT_INVALID },

    // Without "0" a second part is just more text.
    { "10KB", "kK", 10 * 1024, LONGINT_INVALID_SUFFIX_CHAR },
    { "10KiB", "kK", 10 * 1024, LONGINT_INVALID_SUFFIX_CHAR },

    // The letters that do not depend on the base.
    { "3B", "Bcw", 3 * 1024, LONGINT_OK },
    { "3c", "Bcw", 3, LONGINT_OK },
    { "3w", "Bcw", 6, LONGINT_OK },
    { "3g", "gt", 3ULL << 30, LONGINT_OK },
    { "3t", "gt", 3ULL << 40, LONGINT_OK },
    // A listed letter without a multiplier is refused and left in place.
    { "5x", "x", 5, LONGINT_INVALID_SUFFIX_CHAR },
  };
  for (auto const &c : cases)
    {
      SCOPED_TRACE (c.text);
      uintmax_t value = UNTOUCHED;
      EXPECT_EQ (xstrtoumax (c.text, nullptr, 10, &value, c.valid_suffixes),
                 c.err);
      EXPECT_EQ (value, c.value);
    }
}

TEST (xstrtoumax, EndPositionFollowsTheConsumedSuffix)
{
  struct
  {
    char const *text;
    size_t end;
  } const cases[] = {
    { "10", 2 }, { "10K", 3 }, { "10KiB", 5 }, { "10KB", 4 },
    { "10Ki", 3 }, { "10x", 2 }, { "10KBx", 4 }, { "K", 1 },
  };
  for (auto const &c : cases)
    {
      SCOPED_TRACE (c.text);
      char *end = nullptr;
      uintmax_t value;
      // The error code is ignored because the end position is defined for refused suffixes too:
      // "10Ki" stops after the K, since an i without B is not consumed.
      xstrtoumax (c.text, &end, 10, &value, COUNT_SUFFIXES);
      EXPECT_EQ (end, c.text + c.end);
    }
}

TEST (xstrtoumax, BaseOutOfRangeIsAProgrammingError)
{
  uintmax_t value;
  // The call runs in a child process, so its abort does not end the test run. 37 and -1 lie just
  // outside the range, and the failed condition must appear in the child's error output with this
  // exact wording.
  EXPECT_DEATH (xstrtoumax ("1", nullptr, 37, &value, nullptr),
                "0 <= strtol_base && strtol_base <= 36");
  EXPECT_DEATH (xstrtoumax ("1", nullptr, -1, &value, nullptr),
                "0 <= strtol_base && strtol_base <= 36");
}

// Base 1 is in the accepted range but the platform refuses it without
// setting the end position, so whatever the end pointer held before must
// not decide the result.
TEST (xstrtoumax, BaseTheConversionRefusesIsInvalid)
{
  for (char const *text : { "K", "5", "5K" })
    {
      SCOPED_TRACE (text);
      // An end equal to the start looks like "no digits read", which for "K" could be mistaken for
      // a bare suffix worth 1024.
      char *end = const_cast<char *> (text);
      uintmax_t value = UNTOUCHED;
      EXPECT_EQ (xstrtoumax (text, &end, 1, &value, COUNT_SUFFIXES),
                 LONGINT_INVALID);
      EXPECT_EQ (value, UNTOUCHED);
      // One past the start looks like one digit read, which for "5K" could be mistaken for a
      // number followed by a suffix.
      end = const_cast<char *> (text) + 1;
      EXPECT_EQ (xstrtoumax (text, &end, 1, &value, COUNT_SUFFIXES),
                 LONGINT_INVALID);
      EXPECT_EQ (value, UNTOUCHED);
    }
}

TEST (xstrtoul, SaturatesAtTheWidthOfUnsignedLong)
{
  // ULONG_MAX and ULONG_MAX + 1 in decimal, whatever the width: a power
  // of 2 minus 1 never ends in 9, so adding 1 changes the last digit only.
  char max[32];
  snprintf (max, sizeof max, "%lu", ULONG_MAX);
  char over[32];
  strcpy (over, max);
  // With 64 bits, 18446744073709551615 becomes 18446744073709551616; no carry is needed, so the
  // length stays the same.
  over[strlen (over) - 1]++;

  unsigned long value = 0;
  EXPECT_EQ (xstrtoul (max, nullptr, 10, &value, ""), LONGINT_OK);
  EXPECT_EQ (value, ULONG_MAX);

  // Reset so that the ULONG_MAX expected next cannot be left over from the call before.
  value = 0;
  EXPECT_EQ (xstrtoul (over, nullptr, 10, &value, ""), LONGINT_OVERFLOW);
  EXPECT_EQ (value, ULONG_MAX);

  value = 0;
  // 1Y is 2^80, too large for a 32-bit or a 64-bit unsigned long, so the overflow here comes from
  // the multiplier and not from the digits.
  EXPECT_EQ (xstrtoul ("1Y", nullptr, 10, &value, COUNT_SUFFIXES),
             LONGINT_OVERFLOW);
  EXPECT_EQ (value, ULONG_MAX);

  value = 0;
  EXPECT_EQ (xstrtoul ("4K", nullptr, 10, &value, COUNT_SUFFIXES),
             LONGINT_OK);
  EXPECT_EQ (value, 4096u);

  // A negative number is refused rather than wrapped around to a large value, and the 7 must
  // survive.
  value = 7;
  EXPECT_EQ (xstrtoul ("-3", nullptr, 10, &value, ""), LONGINT_INVALID);
  EXPECT_EQ (value, 7u);
}
