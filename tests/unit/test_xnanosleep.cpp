#include "xnanosleep.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <ctime>
#include <sys/time.h>

namespace {

timespec volatile alarm_time;
sig_atomic_t volatile alarms;

void
note_alarm (int)
{
  timespec now;
  clock_gettime (CLOCK_MONOTONIC, &now);
  alarm_time.tv_sec = now.tv_sec;
  alarm_time.tv_nsec = now.tv_nsec;
  alarms = alarms + 1;
}

double
seconds_between (timespec a, timespec b)
{
  return (b.tv_sec - a.tv_sec) + (b.tv_nsec - a.tv_nsec) / 1e9;
}

// A SIGALRM handler that only records when it ran, so that an interrupted
// pause can be timed from the interruption.
class interrupted_sleep : public testing::Test
{
protected:
  struct sigaction old_action;

  void
  SetUp () override
  {
    alarms = 0;
    struct sigaction sa = {};
    sa.sa_handler = note_alarm;
    sigemptyset (&sa.sa_mask);
    ASSERT_EQ (sigaction (SIGALRM, &sa, &old_action), 0);
  }

  void
  TearDown () override
  {
    itimerval off = {};
    setitimer (ITIMER_REAL, &off, nullptr);
    sigaction (SIGALRM, &old_action, nullptr);
  }
};

} // namespace

TEST_F (interrupted_sleep, StartsTheFullIntervalAgain)
{
  itimerval once = {};
  once.it_value.tv_usec = 100000;
  ASSERT_EQ (setitimer (ITIMER_REAL, &once, nullptr), 0);

  EXPECT_EQ (xnanosleep (0.3), 0);
  timespec end;
  clock_gettime (CLOCK_MONOTONIC, &end);

  ASSERT_EQ (alarms, 1) << "the timer did not interrupt the pause";
  timespec restart = { alarm_time.tv_sec, alarm_time.tv_nsec };
  EXPECT_GE (seconds_between (restart, end), 0.3);
}

TEST (xnanosleep, ZeroReturnsAtOnce)
{
  EXPECT_EQ (xnanosleep (0), 0);
  EXPECT_EQ (xnanosleep (1e-10), 0);
}

TEST (xnanosleep, ReportsOtherFailures)
{
  // A negative pause is refused by the system with EINVAL.
  errno = 0;
  EXPECT_EQ (xnanosleep (-1), -1);
  EXPECT_EQ (errno, EINVAL);
}
