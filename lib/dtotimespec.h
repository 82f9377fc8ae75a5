// A number of seconds as a time value.
#pragma once

#include <ctime>

// The smallest time value not less than SEC: a fraction of a nanosecond
// rounds up.  Values beyond the range of time_t are clamped, NaN to the
// smallest value.
timespec dtotimespec (double sec);
