#include "lib/dtotimespec.h"

#include "lib/timespec.h"

#include <limits>

timespec
dtotimespec (double sec)
{
  constexpr time_t time_min = std::numeric_limits<time_t>::min ();
  constexpr time_t time_max = std::numeric_limits<time_t>::max ();
  constexpr long billion = 1000000000;
  constexpr double min_representable = time_min;
  constexpr double max_representable
    = (static_cast<double> (time_max) * billion + (billion - 1)) / billion;

  // Written so that NaN fails the comparison.
  if (!(min_representable < sec))
    return make_timespec (time_min, 0);
  if (!(sec < max_representable))
    return make_timespec (time_max, billion - 1);

  // Each intermediate result goes through a double in memory: the x87
  // unit of 32-bit x86 computes in extended precision, where 10^9 times
  // the double nearest 0.1 lies above 10^8 and would round up to one
  // nanosecond more.  Converting S back to a double is exact.
  time_t s = static_cast<time_t> (sec);
  double volatile fraction_of_second = sec - s;
  double volatile frac = billion * fraction_of_second;
  long ns = static_cast<long> (frac);
  if (ns < frac)
    ns++;

  // Truncation toward zero leaves a negative fraction for negative
  // values; borrow a second to make it positive.
  s += ns / billion;
  ns %= billion;
  if (ns < 0)
    {
      s--;
      ns += billion;
    }
  return make_timespec (s, ns);
}
