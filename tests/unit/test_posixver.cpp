/*
 * Checks how posix2_version turns _POSIX2_VERSION into a number, with 199209 for an unset or
 * malformed value. The fixture saves and restores the variable around each test.
 */
#include "lib/posixver.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstdlib>
#include <string>

namespace {

// Each test sets _POSIX2_VERSION as it likes; the value from the
// environment is put back afterwards.
class posix2_version_env : public testing::Test
{
protected:
  bool was_set = false;
  std::string saved;

  void
  SetUp () override
  {
    char const *v = getenv ("_POSIX2_VERSION");
    // Kept apart from the text, since a variable set to "" must come back as set, not be removed.
    was_set = v != nullptr;
    if (was_set)
      saved = v;
  }

  void
  TearDown () override
  {
    if (was_set)
      setenv ("_POSIX2_VERSION", saved.c_str (), 1);
    else
      unsetenv ("_POSIX2_VERSION");
  }
};

} // namespace

TEST_F (posix2_version_env, UnsetGivesTheDefault)
{
  ASSERT_EQ (unsetenv ("_POSIX2_VERSION"), 0);
  EXPECT_EQ (posix2_version (), 199209);
}

// Leading space and a sign are accepted, but a trailing byte, even a space, rejects the value;
// numbers beyond int are clamped to its limits.
TEST_F (posix2_version_env, OnlyAWholeNumberCounts)
{
  struct
  {
    char const *value;
    int level;
  } const cases[] = {
    { "", 199209 },
    { "200112", 200112 },
    { " 200112", 200112 },
    { "+200809", 200809 },
    { "2001x", 199209 },
    { "200112 ", 199209 },
    { "x", 199209 },
    { "99999999999999999999", INT_MAX },
    { "-99999999999999999999", INT_MIN },
  };
  for (auto const &c : cases)
    {
      SCOPED_TRACE (c.value);
      ASSERT_EQ (setenv ("_POSIX2_VERSION", c.value, 1), 0);
      EXPECT_EQ (posix2_version (), c.level);
    }
}
