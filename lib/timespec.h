// Seconds-and-nanoseconds time values, as file times and pauses use them.
#pragma once

#include <ctime>

// The time value of S seconds and NS nanoseconds.
constexpr timespec
make_timespec (time_t s, long ns)
{
  return { .tv_sec = s, .tv_nsec = ns };
}

// Negative when A is earlier than B, 0 when equal, positive when later;
// only the sign carries meaning.
constexpr int
timespec_cmp (timespec a, timespec b)
{
  if (a.tv_sec < b.tv_sec)
    return -1;
  if (a.tv_sec > b.tv_sec)
    return 1;
  return a.tv_nsec - b.tv_nsec;
}
