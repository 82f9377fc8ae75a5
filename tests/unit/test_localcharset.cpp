#include "lib/localcharset.h"
#include "lib/quotearg.h"
#include "skips.h"
#include "temp-dir.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <langinfo.h>
#include <string>
#include <unistd.h>

// The alias file is read once per process, so every case runs in a
// process of its own: the "threadsafe" death-test style starts the test
// binary afresh for each, where a plain fork would inherit the table.
// Under an emulator, a test binary for another machine cannot be started
// but through the emulator.
static char const STARTS_AFRESH[]
    = "the test starts the test binary afresh, which only the emulator runs";

// The code set that the C locale reports: "ANSI_X3.4-1968" on glibc,
// "ASCII" on musl.
static std::string
c_codeset ()
{
  std::string saved = setlocale (LC_CTYPE, nullptr);
  setlocale (LC_CTYPE, "C");
  std::string codeset = nl_langinfo (CODESET);
  setlocale (LC_CTYPE, saved.c_str ());
  return codeset;
}

struct alias_case
{
  char const *what;
  char const *file;   // the contents of charset.alias, or null for none
  bool trailing_slash;  // whether CHARSETALIASDIR ends with "/"
  char const *want;
};

static char const *
charset_with_aliases (alias_case const &c)
{
  temp_dir dir;
  if (dir.path.empty ()
      || (c.file != nullptr
          && !write_file (dir.path + "/charset.alias", c.file)))
    {
      fprintf (stderr, "cannot write an alias file\n");
      _exit (2);
    }
  std::string env = dir.path + (c.trailing_slash ? "/" : "");
  setenv ("CHARSETALIASDIR", env.c_str (), 1);
  return locale_charset ();
}

static void
report_charset (alias_case const &c)
{
  char const *got = charset_with_aliases (c);
  if (strcmp (got, c.want) == 0)
    _exit (0);
  fprintf (stderr, "locale_charset gave \"%s\", expected \"%s\"\n", got,
           c.want);
  _exit (1);
}

TEST (locale_charset, AliasFile)
{
  SKIP_UNDER_EMULATION (STARTS_AFRESH);
  GTEST_FLAG_SET (death_test_style, "threadsafe");
  std::string const c = c_codeset ();
  std::string const long_word (51, 'w');
  std::string const longest_word (50, 'w');
  std::string const overlong = long_word + " W\n" + c + " RIGHT\n";
  std::string const overlong_target
      = c + " " + long_word + "\n" + c + " RIGHT\n";
  std::string const longest = c + " " + longest_word + "\n";
  std::string const one_pair = c + " SOME\n";
  std::string const second_pair = "UTF-8 WRONG\n\t" + c + "   RIGHT\n";
  std::string const across_lines = c + "\nRIGHT";
  std::string const comments
      = "# " + c + " WRONG\n  # another\n" + c + " RIGHT # x\n";
  std::string const any_name = "UTF-8 WRONG\n* ANY\n" + c + " LATER\n";
  std::string const first_match = c + " FIRST\n* ANY\n";
  alias_case const cases[] = {
    { "no file", nullptr, false, c.c_str () },
    { "empty file", "", false, c.c_str () },
    { "one pair", one_pair.c_str (), false, "SOME" },
    { "directory ending in /", one_pair.c_str (), true, "SOME" },
    { "second pair", second_pair.c_str (), false, "RIGHT" },
    { "pair across lines", across_lines.c_str (), false, "RIGHT" },
    { "comments", comments.c_str (), false, "RIGHT" },
    { "* matches any name", any_name.c_str (), false, "ANY" },
    { "first match wins", first_match.c_str (), false, "FIRST" },
    { "51-byte name", overlong.c_str (), false, "RIGHT" },
    { "51-byte replacement", overlong_target.c_str (), false, "RIGHT" },
    { "50-byte replacement", longest.c_str (), false,
      longest_word.c_str () },
    { "a lone word ends the table", "UTF-8\n", false, c.c_str () },
  };
  for (alias_case const &c : cases)
    {
      SCOPED_TRACE (c.what);
      EXPECT_EXIT (report_charset (c), testing::ExitedWithCode (0), "");
    }
}

TEST (locale_charset, AliasesChooseTheQuotationMarks)
{
  SKIP_UNDER_EMULATION (STARTS_AFRESH);
  GTEST_FLAG_SET (death_test_style, "threadsafe");
  alias_case const utf8_as_latin1
      = { "UTF-8 renamed", "UTF-8 ISO-8859-1\n", false, "" };
  EXPECT_EXIT (
      {
        if (setlocale (LC_ALL, "C.UTF-8") == nullptr)
          {
            fprintf (stderr, "the locale C.UTF-8 is missing\n");
            _exit (2);
          }
        charset_with_aliases (utf8_as_latin1);
        char const *got = quote ("x");
        fprintf (stderr, "quote gave \"%s\"\n", got);
        _exit (strcmp (got, "'x'") == 0 ? 0 : 1);
      },
      testing::ExitedWithCode (0), "");
}
