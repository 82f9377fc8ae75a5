/*
 * Checks the conversion of a floating-point number of seconds to a timespec, then the ordering of
 * two timespecs. Nanoseconds count forward from the seconds even for negative times, and values
 * outside the range of time_t end at its limits.
 */
#include "lib/dtotimespec.h"

#include "lib/timespec.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>

TEST (dtotimespec, RoundsUpToTheNextNanosecondAndClamps)
{
  static_assert (sizeof (time_t) == 8, "the clamp values assume 64 bits");
  constexpr time_t min = INT64_MIN;
  constexpr time_t max = INT64_MAX;
  // 2^63 is the first double past the range; the one below it is exact.
  constexpr double two_63 = 9223372036854775808.0;

  struct
  {
    double sec;
    time_t s;
    // -0.5 is second -1 plus 500000000 ns. Fractions of a nanosecond round up: 2.5e-9 gives 3,
    // 0.9999999999 fills the second and carries to 1 s, and -1e-10 rises to zero. Not-a-number
    // gives the minimum.
    long ns;
  } const cases[] = {
    { 0.0, 0, 0 },
    { -0.0, 0, 0 },
    { 1.0, 1, 0 },
    { 0.1, 0, 100000000 },
    { 2.5e-9, 0, 3 },
    { 1e-10, 0, 1 },
    { 5e-324, 0, 1 },
    { 0.9999999999, 1, 0 },
    { 2147483647.5, 2147483647, 500000000 },
    { -0.5, -1, 500000000 },
    { -1.0, -1, 0 },
    { -1e-10, 0, 0 },
    { std::nextafter (two_63, 0.0), 9223372036854774784, 0 },
    { two_63, max, 999999999 },
    { 1e300, max, 999999999 },
    { HUGE_VAL, max, 999999999 },
    { -two_63, min, 0 },
    { -1e300, min, 0 },
    { -HUGE_VAL, min, 0 },
    { std::numeric_limits<double>::quiet_NaN (), min, 0 },
    { std::nextafter (-two_63, 0.0), -9223372036854774784, 0 },
  };
  for (auto const &c : cases)
    {
      SCOPED_TRACE (c.sec);
      timespec t = dtotimespec (c.sec);
      EXPECT_EQ (t.tv_sec, c.s);
      EXPECT_EQ (t.tv_nsec, c.ns);
    }
}

TEST (timespec_cmp, SecondsDecideBeforeNanoseconds)
{
  EXPECT_LT (timespec_cmp (make_timespec (1, 999999999),
                           make_timespec (2, 0)), 0);
  EXPECT_GT (timespec_cmp (make_timespec (2, 0),
                           make_timespec (1, 999999999)), 0);
  EXPECT_LT (timespec_cmp (make_timespec (5, 1), make_timespec (5, 2)), 0);
  EXPECT_GT (timespec_cmp (make_timespec (5, 2), make_timespec (5, 1)), 0);
  EXPECT_EQ (timespec_cmp (make_timespec (-3, 7), make_timespec (-3, 7)), 0);
  // The difference of these seconds does not fit in time_t, so a comparison by subtraction could
  // get the sign wrong.
  EXPECT_LT (timespec_cmp (make_timespec (INT64_MIN, 0),
                           make_timespec (INT64_MAX, 0)), 0);
}
