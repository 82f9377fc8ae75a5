// Tests that cannot run in every pass.  Under a user-mode emulator (CTest
// names it in RIVU_EMULATOR for a cross build) a test binary cannot start
// itself afresh, sees the host's system-call numbers and gets the
// emulator's own reports on its standard error; a static build for
// another machine cannot load the charset converters of its C library;
// musl reads no compiled locales.
// A skip follows the same rules as in the CLI tests: with
// RIVU_FORBID_SKIPS set, it fails the test unless RIVU_ALLOWED_SKIPS (a
// comma-separated list of kinds) allows skips of its kind.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <sstream>
#include <string>

// Whether the pass allows skips of KIND.
inline bool
skip_allowed (char const *kind)
{
  if (getenv ("RIVU_FORBID_SKIPS") == nullptr)
    return true;
  char const *allowed = getenv ("RIVU_ALLOWED_SKIPS");
  std::istringstream list (allowed != nullptr ? allowed : "");
  for (std::string item; std::getline (list, item, ',');)
    if (item == kind)
      return true;
  return false;
}

// The emulator the tests run under, or null.
inline char const *
emulator ()
{
  char const *name = getenv ("RIVU_EMULATOR");
  return name != nullptr && *name != '\0' ? name : nullptr;
}

// Skip the running test, of the kind KIND, giving REASON; or fail it where
// the pass forbids such skips.
#define SKIP_TEST(kind, reason)                                              \
  do                                                                         \
    {                                                                        \
      if (skip_allowed (kind))                                               \
        GTEST_SKIP () << (reason);                                           \
      FAIL () << "skipped where RIVU_FORBID_SKIPS forbids it: " << (reason); \
    }                                                                        \
  while (0)

// Whether the C library loads the locales that localedef compiles, from
// LOCPATH, as glibc does; musl has C.UTF-8 built in and reads none.
inline bool
reads_compiled_locales ()
{
#ifdef __GLIBC__
  return true;
#else
  return false;
#endif
}

// Skip the running test where the C library reads no compiled locales:
// it needs one for REASON.
#define SKIP_WITHOUT_COMPILED_LOCALES(reason)                               \
  do                                                                         \
    {                                                                        \
      if (!reads_compiled_locales ())                                        \
        SKIP_TEST ("compiled_locales",                                       \
                   std::string ("the C library reads no compiled locales: ") \
                       + (reason));                                          \
    }                                                                        \
  while (0)

// Skip the running test under an emulator, which keeps it from running
// for REASON.
#define SKIP_UNDER_EMULATION(reason)                                         \
  do                                                                         \
    {                                                                        \
      if (emulator () != nullptr)                                            \
        SKIP_TEST ("native", std::string ("under the emulator ")             \
                                 + emulator () + ": " + (reason));           \
    }                                                                        \
  while (0)
