#include "lib/xnanosleep.h"

#include "skips.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <ctime>
#include <optional>
#include <pthread.h>
#include <sys/ptrace.h>
#include <sys/syscall.h>
#include <sys/uio.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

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

namespace {

// Where a pausing system call finds the pause that it is asked for: the
// index of its argument, and whether that points to a timespec of 64-bit
// fields (the call of 32-bit machines that takes one) rather than to the
// kernel's timespec of two longs.
struct pause_argument
{
  int index;
  bool wide;
};

std::optional<pause_argument>
pause_argument_of (long call)
{
  if (call == SYS_nanosleep)
    return pause_argument{ 0, false };
  if (call == SYS_clock_nanosleep)
    return pause_argument{ 2, false };
#ifdef SYS_clock_nanosleep_time64
  if (call == SYS_clock_nanosleep_time64)
    return pause_argument{ 2, true };
#endif
  return std::nullopt;
}

// The pause at ADDRESS in the memory of the process PID, of 64-bit fields
// if WIDE; -1 seconds where it cannot be read.
timespec
pause_at (pid_t pid, std::uint64_t address, bool wide)
{
  struct
  {
    std::int64_t sec, nsec;
  } wide_pause = {};
  struct
  {
    long sec, nsec;
  } native_pause = {};
  iovec local = { wide ? static_cast<void *> (&wide_pause)
                       : static_cast<void *> (&native_pause),
                  wide ? sizeof wide_pause : sizeof native_pause };
  iovec remote = { reinterpret_cast<void *> (address), local.iov_len };
  timespec pause = { -1, -1 };
  if (process_vm_readv (pid, &local, 1, &remote, 1, 0)
      == static_cast<ssize_t> (local.iov_len))
    {
      pause.tv_sec = wide ? wide_pause.sec : native_pause.sec;
      pause.tv_nsec
          = static_cast<long> (wide ? wide_pause.nsec : native_pause.nsec);
    }
  return pause;
}

// The status with which a child that cannot be traced ends.
int const untraceable = 99;

// Run BODY in a child process that this one traces, and collect the
// pause asked by each pausing system call that the child makes, as the
// kernel hands it to the tracer when the call starts.  The child's exit
// status, what BODY returns, goes to STATUS.
std::vector<timespec>
pauses_asked_by (int (*body) (), int &status)
{
  std::vector<timespec> pauses;
  pid_t const child = fork ();
  if (child == 0)
    {
      if (ptrace (PTRACE_TRACEME, 0, nullptr, nullptr) != 0)
        _exit (untraceable);
      raise (SIGSTOP);
      _exit (body ());
    }
  waitpid (child, &status, 0);
  ptrace (PTRACE_SETOPTIONS, child, nullptr,
          PTRACE_O_TRACESYSGOOD | PTRACE_O_EXITKILL);
  int signal_to_pass = 0;
  while (ptrace (PTRACE_SYSCALL, child, nullptr, signal_to_pass) == 0
         && waitpid (child, &status, 0) == child && WIFSTOPPED (status))
    {
      signal_to_pass = 0;
      if (WSTOPSIG (status) != (SIGTRAP | 0x80))
        {
          signal_to_pass = WSTOPSIG (status);
          continue;
        }
      __ptrace_syscall_info info = {};
      ptrace (PTRACE_GET_SYSCALL_INFO, child, sizeof info, &info);
      if (info.op != PTRACE_SYSCALL_INFO_ENTRY)
        continue;
      if (auto argument = pause_argument_of (long (info.entry.nr)))
        pauses.push_back (pause_at (child, info.entry.args[argument->index],
                                    argument->wide));
    }
  return pauses;
}

// 0 when a zero pause, and one too short for a nanosecond, both succeed.
int
pause_for_nothing ()
{
  return xnanosleep (0) == 0 && xnanosleep (1e-10) == 0 ? 0 : 1;
}

} // namespace

TEST (xnanosleep, ZeroReturnsAtOnce)
{
  SKIP_UNDER_EMULATION ("a program that an emulator runs cannot be traced");
  // Each asks the system, in one call, for no pause at all, or for the one
  // nanosecond that its interval is rounded up to.
  int status;
  std::vector<timespec> const pauses
      = pauses_asked_by (pause_for_nothing, status);
  ASSERT_TRUE (WIFEXITED (status)) << "the traced child did not end";
  ASSERT_NE (WEXITSTATUS (status), untraceable) << "cannot trace a child";
  EXPECT_EQ (WEXITSTATUS (status), 0) << "a pause failed";
  ASSERT_EQ (pauses.size (), 2u) << "not one pausing call each";
  EXPECT_EQ (pauses[0].tv_sec, 0);
  EXPECT_EQ (pauses[0].tv_nsec, 0);
  EXPECT_EQ (pauses[1].tv_sec, 0);
  EXPECT_EQ (pauses[1].tv_nsec, 1);
}

TEST (xnanosleep, ReportsOtherFailures)
{
  // A negative pause is refused by the system with EINVAL.
  errno = 0;
  EXPECT_EQ (xnanosleep (-1), -1);
  EXPECT_EQ (errno, EINVAL);
}
