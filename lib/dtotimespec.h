// A number of seconds given by the user, as the time value the system
// calls take, without overflow whatever the number.
#pragma once

#include <ctime>

// The smallest time value not less than SEC: a fraction of a nanosecond
// rounds up.  Values beyond the range of time_t are clamped, NaN to the
// smallest value.
timespec dtotimespec (double sec);
