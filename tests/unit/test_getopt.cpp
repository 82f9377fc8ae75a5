#include "lib/getopt.h"

#include "stderr-capture.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cstdlib>
#include <initializer_list>
#include <string>
#include <vector>

namespace {

char const shortopts[] = "b:fqs:v";

// Prefixes that matter: "qu" begins quiet, quit and quietly, of which
// quiet and quietly mean the same; "verb" is a name and begins another;
// "col" begins two names of the same meaning.
option const longopts[] = {
  { "bytes", required_argument, nullptr, 'b' },
  { "follow", optional_argument, nullptr, 'f' },
  { "quiet", no_argument, nullptr, 'q' },
  { "quit", no_argument, nullptr, 'Q' },
  { "quietly", no_argument, nullptr, 'q' },
  { "silent", no_argument, nullptr, 'q' },
  { "sleep", required_argument, nullptr, 's' },
  { "verbose", no_argument, nullptr, 'v' },
  { "verb", no_argument, nullptr, 'V' },
  { "color", no_argument, nullptr, 'k' },
  { "colour", no_argument, nullptr, 'k' },
  { "-hidden", no_argument, nullptr, 'h' },
  { nullptr, 0, nullptr, 0 },
};

// A whole scan of WORDS after the program name "prog": each option
// returned, as its character with "=ARGUMENT" when it has one, then "|"
// and the operands where the scan left them; and what it wrote to
// standard error.
struct scan_result
{
  std::string trace;
  std::string diagnostics;
};

scan_result
scan_of (std::initializer_list<char const *> words, bool posixly_correct,
         char const *program = "prog")
{
  std::vector<std::string> storage{ program };
  storage.insert (storage.end (), words.begin (), words.end ());
  std::vector<char *> argv;
  for (auto &w : storage)
    argv.push_back (w.data ());
  argv.push_back (nullptr);
  int const argc = int (storage.size ());

  if (posixly_correct)
    setenv ("POSIXLY_CORRECT", "1", 1);
  else
    unsetenv ("POSIXLY_CORRECT");
  scan_result r;
  r.diagnostics = stderr_of ([&] {
    optind = 0;
    for (int c; (c = rivu_getopt_long (argc, argv.data (), shortopts,
                                       longopts))
                != -1;)
      {
        r.trace += char (c);
        if (optarg != nullptr)
          r.trace += std::string ("=") + optarg;
        r.trace += ' ';
      }
  });
  unsetenv ("POSIXLY_CORRECT");
  r.trace += '|';
  for (int i = optind; i < argc; i++)
    r.trace += std::string (" ") + argv[i];
  return r;
}

class getopt_scan : public testing::Test
{
protected:
  void
  SetUp () override
  {
    ASSERT_NE (setlocale (LC_ALL, "C"), nullptr);
  }
};

} // namespace

TEST_F (getopt_scan, OptionsArgumentsAndOperands)
{
  struct
  {
    std::initializer_list<char const *> words;
    bool posixly_correct;
    char const *trace;
  } const cases[] = {
    { { "-q", "-v" }, false, "q v |" },
    { { "-qv" }, false, "q v |" },
    { { "-b5" }, false, "b=5 |" },
    { { "-b", "5" }, false, "b=5 |" },
    { { "-qb5", "x" }, false, "q b=5 | x" },
    { { "-bq" }, false, "b=q |" },
    { { "-b", "-q" }, false, "b=-q |" },
    { { "-b", "" }, false, "b= |" },
    { { "--bytes=5" }, false, "b=5 |" },
    { { "--bytes", "5" }, false, "b=5 |" },
    { { "--by=5" }, false, "b=5 |" },
    { { "--by", "--" }, false, "b=-- |" },
    { { "--bytes=" }, false, "b= |" },
    { { "--bytes==" }, false, "b== |" },
    // An optional argument only after "=".
    { { "--follow", "x" }, false, "f | x" },
    { { "--follow=x" }, false, "f=x |" },
    { { "--fo=", "x" }, false, "f= | x" },
    { { "-f", "x" }, false, "f | x" },
    // A name wins over the longer names it begins; a prefix of names of
    // one meaning stands for the first of them.
    { { "--verb" }, false, "V |" },
    { { "--verbo" }, false, "v |" },
    { { "--col" }, false, "k |" },
    { { "--quie" }, false, "q |" },
    { { "---hidden", "---h" }, false, "h h |" },
    // Operands move behind the options, in their order; "--" ends the
    // options and "-" is an operand.
    { { "a", "-q", "b", "--sleep", "1", "c" }, false, "q s=1 | a b c" },
    { { "a", "-q", "b", "--", "-v", "c" }, false, "q | a b -v c" },
    { { "-", "-q", "" }, false, "q | - " },
    { { "--", "--", "-q" }, false, "| -- -q" },
    { { "a", "b", "--" }, false, "| a b" },
    // POSIXLY_CORRECT: the first operand ends the options.
    { { "-q", "a", "-v" }, true, "q | a -v" },
    { { "-", "-q" }, true, "| - -q" },
    { { "-q", "--", "-v" }, true, "q | -v" },
  };
  for (auto const &c : cases)
    {
      std::string words;
      for (char const *w : c.words)
        words += std::string (" ") + w;
      SCOPED_TRACE (words + (c.posixly_correct ? " (POSIXLY_CORRECT)" : ""));
      scan_result const r = scan_of (c.words, c.posixly_correct);
      EXPECT_EQ (r.trace, c.trace);
      EXPECT_EQ (r.diagnostics, "");
    }
}

TEST_F (getopt_scan, Diagnostics)
{
  struct
  {
    std::initializer_list<char const *> words;
    char const *trace;
    char const *diagnostics;
  } const cases[] = {
    { { "-x" }, "? |", "prog: invalid option -- 'x'\n" },
    { { "-qxv" }, "q ? v |", "prog: invalid option -- 'x'\n" },
    { { "-:" }, "? |", "prog: invalid option -- ':'\n" },
    { { "-\xe9" }, "? |", "prog: invalid option -- '\xe9'\n" },
    { { "-b" }, "? |", "prog: option requires an argument -- 'b'\n" },
    { { "a", "-qs" }, "q ? | a",
      "prog: option requires an argument -- 's'\n" },
    { { "--bogus=1", "a" }, "? | a",
      "prog: unrecognized option '--bogus=1'\n" },
    { { "---x" }, "? |", "prog: unrecognized option '---x'\n" },
    { { "--bytes" }, "? |", "prog: option '--bytes' requires an argument\n" },
    { { "--by" }, "? |", "prog: option '--bytes' requires an argument\n" },
    { { "--quie=1" }, "? |",
      "prog: option '--quiet' doesn't allow an argument\n" },
    { { "---h=" }, "? |",
      "prog: option '---hidden' doesn't allow an argument\n" },
    { { "--s" }, "? |",
      "prog: option '--s' is ambiguous; possibilities: '--silent'"
      " '--sleep'\n" },
    // Of names that mean the same as the first, only the first is listed.
    { { "--qu=1" }, "? |",
      "prog: option '--qu=1' is ambiguous; possibilities: '--quiet'"
      " '--quit'\n" },
    { { "--=" }, "? |",
      "prog: option '--=' is ambiguous; possibilities: '--bytes' '--follow'"
      " '--quiet' '--quit' '--quietly' '--silent' '--sleep' '--verbose'"
      " '--verb' '--color' '--colour' '---hidden'\n" },
  };
  for (auto const &c : cases)
    {
      std::string words;
      for (char const *w : c.words)
        words += std::string (" ") + w;
      SCOPED_TRACE (words);
      scan_result const r = scan_of (c.words, false);
      EXPECT_EQ (r.trace, c.trace);
      EXPECT_EQ (r.diagnostics, c.diagnostics);
    }
}

TEST_F (getopt_scan, DiagnosticsStartWithTheProgramAsInvoked)
{
  EXPECT_EQ (scan_of ({ "-x" }, false, "./bin/x").diagnostics,
             "./bin/x: invalid option -- 'x'\n");
  EXPECT_EQ (scan_of ({ "--bogus" }, false, "").diagnostics,
             ": unrecognized option '--bogus'\n");
}

TEST_F (getopt_scan, SettingOptindToZeroStartsAnotherScan)
{
  std::string words[] = { "prog", "a", "-qv", "b" };
  char *argv[] = { words[0].data (), words[1].data (), words[2].data (),
                   words[3].data (), nullptr };
  optind = 0;
  ASSERT_EQ (rivu_getopt_long (4, argv, shortopts, longopts), 'q');

  // Left in the middle of a group, with an operand passed over: the new
  // scan starts from the first word and reads POSIXLY_CORRECT again.
  setenv ("POSIXLY_CORRECT", "1", 1);
  optind = 0;
  EXPECT_EQ (rivu_getopt_long (4, argv, shortopts, longopts), -1);
  EXPECT_EQ (optind, 1);
  unsetenv ("POSIXLY_CORRECT");

  optind = 0;
  EXPECT_EQ (rivu_getopt_long (4, argv, shortopts, longopts), 'q');
  EXPECT_EQ (rivu_getopt_long (4, argv, shortopts, longopts), 'v');
  EXPECT_EQ (rivu_getopt_long (4, argv, shortopts, longopts), -1);
  EXPECT_EQ (std::string (argv[1]) + argv[2] + argv[3], "-qvab");
  EXPECT_EQ (optind, 2);
}
