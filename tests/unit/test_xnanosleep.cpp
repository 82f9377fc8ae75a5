#include "lib/xnanosleep.h"

#include "skips.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <ctime>
#include <pthread.h>
#include <sys/syscall.h>
#include <thread>
#include <unistd.h>

namespace {

timespec volatile interruption_time;
sig_atomic_t volatile interruptions;

void
note_interruption (int)
{
  timespec now;
  clock_gettime (CLOCK_MONOTONIC, &now);
  interruption_time.tv_sec = now.tv_sec;
  interruption_time.tv_nsec = now.tv_nsec;
  interruptions = interruptions + 1;
}

double
seconds_between (timespec a, timespec b)
{
  return (b.tv_sec - a.tv_sec) + (b.tv_nsec - a.tv_nsec) / 1e9;
}

// Whether the thread TID of this process is blocked in a pause; the
// kernel shows the system call a blocked thread is in, and "running"
// for one that is not blocked.  32-bit machines pause with a call of
// their own for times that do not fit 32 bits.
bool
is_pausing (pid_t tid)
{
  char path[64];
  snprintf (path, sizeof path, "/proc/self/task/%d/syscall", int (tid));
  FILE *f = fopen (path, "r");
  if (f == nullptr)
    return false;
  long call;
  bool in_call = fscanf (f, "%ld", &call) == 1;
  fclose (f);
  if (!in_call)
    return false;
#ifdef SYS_clock_nanosleep_time64
  if (call == SYS_clock_nanosleep_time64)
    return true;
#endif
  return call == SYS_nanosleep || call == SYS_clock_nanosleep;
}

// A SIGUSR1 handler that only records when it ran, so that an interrupted
// pause can be timed from the interruption.
class interrupted_sleep : public testing::Test
{
protected:
  struct sigaction old_action;

  void
  SetUp () override
  {
    interruptions = 0;
    struct sigaction sa = {};
    sa.sa_handler = note_interruption;
    sigemptyset (&sa.sa_mask);
    ASSERT_EQ (sigaction (SIGUSR1, &sa, &old_action), 0);
  }

  void
  TearDown () override
  {
    sigaction (SIGUSR1, &old_action, nullptr);
  }
};

} // namespace

TEST_F (interrupted_sleep, StartsTheFullIntervalAgain)
{
  SKIP_UNDER_EMULATION ("the kernel shows the system calls of the emulator,"
                        " by the host's numbers");
  // The signal goes only to a thread seen blocked in the pause, some time
  // into it, so that a pause that merely resumed would end visibly early;
  // the pause is long enough that a slow machine still sends the signal
  // before it ends.
  double const pause = 1.0;
  useconds_t const run_before_interrupting = 200000;
  pthread_t const sleeper = pthread_self ();
  pid_t const sleeper_tid = gettid ();
  std::atomic<bool> pause_over = false;
  std::atomic<bool> interrupted = false;
  std::thread interrupter ([&] {
    while (!pause_over && !is_pausing (sleeper_tid))
      usleep (1000);
    usleep (run_before_interrupting);
    if (!pause_over && is_pausing (sleeper_tid))
      {
        interrupted = true;
        pthread_kill (sleeper, SIGUSR1);
      }
  });

  EXPECT_EQ (xnanosleep (pause), 0);
  timespec end;
  clock_gettime (CLOCK_MONOTONIC, &end);
  pause_over = true;
  interrupter.join ();

  ASSERT_TRUE (interrupted.load ())
      << "the pause was not seen blocked while it lasted";
  ASSERT_EQ (interruptions, 1) << "the signal did not reach the pause";
  timespec restart = { interruption_time.tv_sec, interruption_time.tv_nsec };
  EXPECT_GE (seconds_between (restart, end), pause);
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
