/*
 * Checks keyword lookup with abbreviations by the index or negative code it returns, then the text
 * of its messages, then the reporting variant that calls an exit function. The tables are
 * parallel: entry i of a value array belongs to keyword i, and keywords with equal values count as
 * synonyms. The message tests capture standard error and share a fixture that fixes the locale and
 * the program name, because the expected text depends on both.
 */
#include "lib/argmatch.h"

#include "lib/progname.h"
#include "stderr-capture.h"

#include <gtest/gtest.h>

#include <clocale>
#include <string>

namespace {

char const *const follow_args[] = { "descriptor", "name", nullptr };
int const follow_vals[] = { 2, 1 };

// Three groups of synonyms.
char const *const when_args[] = { "always", "yes", "force", "never", "no",
                                  "none", "auto", nullptr };
// Indexes 0 to 2 share the value 1, 3 to 5 share 0, and 6 has 2 to itself; the null that ends the
// keywords has no entry here.
int const when_vals[] = { 1, 1, 1, 0, 0, 0, 2 };

// Messages in the C locale, under a known program name.
class argmatch_messages : public testing::Test
{
protected:
  void
  SetUp () override
  {
    // The expected strings are untranslated and quote with ASCII apostrophes. A failure here is
    // fatal, so the test body does not run.
    ASSERT_NE (setlocale (LC_ALL, "C"), nullptr);
    program_name = "rivu";
  }
};

} // namespace

TEST (argmatch, ExactAbbreviatedAmbiguousAndUnknown)
{
  struct
  {
    char const *arg;
    char const *const *arglist;
    void const *vallist;
    // The position of the match, -1 when no keyword starts with ARG, or -2 for an ambiguous
    // prefix. In when_args, "a" starts both "always" (1) and "auto" (2), so it gives -2.
    ptrdiff_t index;
  } const cases[] = {
    { "descriptor", follow_args, follow_vals, 0 },
    { "desc", follow_args, follow_vals, 0 },
    { "d", follow_args, follow_vals, 0 },
    { "name", follow_args, follow_vals, 1 },
    { "nam", follow_args, follow_vals, 1 },
    { "n", follow_args, follow_vals, 1 },
    { "x", follow_args, follow_vals, -1 },
    { "names", follow_args, follow_vals, -1 },
    { "descriptors", follow_args, follow_vals, -1 },
    { "", follow_args, follow_vals, -2 },
    // "no" is exact although "none" starts with it too; "n" matches
    // three synonyms and gives the first of them.
    { "no", when_args, when_vals, 4 },
    { "non", when_args, when_vals, 5 },
    { "n", when_args, when_vals, 3 },
    { "al", when_args, when_vals, 0 },
    { "a", when_args, when_vals, -2 },
    { "", when_args, when_vals, -2 },
    // Without values every keyword stands alone.
    { "n", when_args, nullptr, -2 },
    { "no", when_args, nullptr, 4 },
  };
  for (auto const &c : cases)
    {
      SCOPED_TRACE (c.arg);
      EXPECT_EQ (argmatch (c.arg, c.arglist, c.vallist, sizeof (int)),
                 c.index);
    }
}

TEST (argmatch, ExactMatchWinsAfterAbbreviations)
{
  // The exact keyword comes last, after two abbreviation matches with different values, so a
  // search that gave up at the first ambiguity would return -2 instead of 2.
  char const *const args[] = { "nothing", "nowhere", "no", nullptr };
  int const vals[] = { 1, 2, 3 };
  EXPECT_EQ (argmatch ("no", args, vals, sizeof (int)), 2);
  EXPECT_EQ (argmatch ("no", args, nullptr, 0), 2);
}

TEST_F (argmatch_messages, InvalidAndAmbiguous)
{
  EXPECT_EQ (stderr_of ([] { argmatch_invalid ("--follow", "x", -1); }),
             "rivu: invalid argument 'x' for '--follow'\n");
  EXPECT_EQ (stderr_of ([] { argmatch_invalid ("--follow", "", -2); }),
             "rivu: ambiguous argument '' for '--follow'\n");
}

TEST_F (argmatch_messages, ValidListPutsSynonymsOnOneLine)
{
  EXPECT_EQ (stderr_of ([] {
               argmatch_valid (follow_args, follow_vals, sizeof (int));
             }),
             "Valid arguments are:\n"
             "  - 'descriptor'\n"
             "  - 'name'\n");
  EXPECT_EQ (stderr_of ([] {
               argmatch_valid (when_args, when_vals, sizeof (int));
             }),
             "Valid arguments are:\n"
             "  - 'always', 'yes', 'force'\n"
             "  - 'never', 'no', 'none'\n"
             "  - 'auto'\n");

  // Only neighbours share a line.
  char const *const args[] = { "a", "b", "c", nullptr };
  int const vals[] = { 1, 2, 1 };
  EXPECT_EQ (stderr_of ([&] { argmatch_valid (args, vals, sizeof (int)); }),
             "Valid arguments are:\n  - 'a'\n  - 'b'\n  - 'c'\n");
}

static int exit_fn_calls;

// Returns instead of exiting, so that xargmatch returns too and its result can be checked.
static void
count_exit_fn_call ()
{
  exit_fn_calls++;
}

TEST_F (argmatch_messages, XargmatchReportsListsAndCallsTheExitFunction)
{
  std::string const valid = "Valid arguments are:\n"
                            "  - 'descriptor'\n"
                            "  - 'name'\n";
  struct
  {
    char const *arg;
    // An ambiguous argument gives -1 here, where argmatch gives -2; only the report tells the two
    // failures apart.
    ptrdiff_t result;
    int calls;
    std::string report;
  } const cases[] = {
    { "x", -1, 1, "rivu: invalid argument 'x' for '--follow'\n" + valid },
    { "", -1, 1, "rivu: ambiguous argument '' for '--follow'\n" + valid },
    { "nam", 1, 0, "" },
  };
  for (auto const &c : cases)
    {
      SCOPED_TRACE (c.arg);
      exit_fn_calls = 0;
      // No row expects 0, so a result that was never assigned shows up as a failure.
      ptrdiff_t res = 0;
      std::string text = stderr_of ([&] {
        res = xargmatch ("--follow", c.arg, follow_args, follow_vals,
                         sizeof (int), count_exit_fn_call);
      });
      EXPECT_EQ (res, c.result);
      EXPECT_EQ (exit_fn_calls, c.calls);
      EXPECT_EQ (text, c.report);
    }
}
