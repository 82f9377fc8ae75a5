#include "lib/xnanosleep.h"

#include "lib/dtotimespec.h"

#include <cerrno>
#include <ctime>

int
xnanosleep (double seconds)
{
  timespec const ts_sleep = dtotimespec (seconds);

  // Without a remainder argument an interrupted pause starts over, so it
  // may last longer than asked, never shorter.
  while (true)
    {
      errno = 0;
      if (nanosleep (&ts_sleep, nullptr) == 0)
        return 0;
      if (errno != EINTR && errno != 0)
        return -1;
    }
}
