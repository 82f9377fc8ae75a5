#include "lib/quotearg.h"
#include "quoting-test.h"
#include "skips.h"
#include "temp-dir.h"
#include "test-locale.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iconv.h>
#include <libintl.h>
#include <string>
#include <unistd.h>

// Runs the tests of the fixture in the test locale C.UTF-8.
class quote_utf8 : public testing::Test
{
protected:
  void
  SetUp () override
  {
    setenv ("LOCPATH", test_locales, 1);
    ASSERT_NE (setlocale (LC_ALL, "C.UTF-8"), nullptr)
        << "the locale C.UTF-8 in " << test_locales << " cannot be selected";
  }
  void
  TearDown () override
  {
    setlocale (LC_ALL, "C");
    unsetenv ("LOCPATH");
  }
};

TEST_F (quote_utf8, MultibyteCharacters)
{
  quoting_style const Lo = locale_quoting_style;
  expect_quoting_table ({
    { Lo, 0, "", "", "‘’" },
    { Lo, 0, "", "it's", "‘it's’" },
    { Lo, 0, "", "café €", "‘café €’" },
    { Lo, 0, "", "\xff", "‘\\377’" },
    // Incomplete at the end, then cut short by another byte.
    { Lo, 0, "", "a\xc3", "‘a\\303’" },
    { Lo, 0, "", "a\xe2\x82", "‘a\\342\\202’" },
    { Lo, 0, "", "\xe2\x82" "b", "‘\\342\\202b’" },
    { Lo, 0, "", "\xe2\0"sv, "‘\\342\\0’" },
    // U+0085, a control character of two bytes.
    { Lo, 0, "", "\xc2\x85", "‘\\302\\205’" },
    { Lo, 0, "", "a’b", "‘a\\’b’" },
    { Lo, 0, "", "‘", "‘‘’" },
    { Lo, elide_outer_quoting_flag, "", "é", "é" },
    { Lo, elide_outer_quoting_flag, "", "a’", "‘a\\’’" },
    { clocale_quoting_style, 0, "", "a", "‘a’" },
    { shell_quoting_style, 0, "", "café", "café" },
    { shell_quoting_style, 0, "", "\xff", "\xff" },
    { c_maybe_quoting_style, 0, "", "é", "é" },
    { c_maybe_quoting_style, 0, "", "\xff", R"("\377")" },
    { c_quoting_style, 0, "", "\xc2\x85", R"("\302\205")" },
    { escape_quoting_style, 0, "", "é\xc3", "é\\303" },
  });
  EXPECT_STREQ (quote ("x"), "‘x’");
}

TEST_F (quote_utf8, EscapeUnprintableKeepsPrintableCharacters)
{
  EXPECT_STREQ (escape_unprintable (0, "café €\\"), "café €\\");
  EXPECT_STREQ (escape_unprintable (0, "bad\xff cut\xe2\x82"),
                R"(bad\377 cut\342\202)");
  // U+0085, a control character of two bytes.
  EXPECT_STREQ (escape_unprintable (0, "\xc2\x85\x1b"), R"(\302\205\033)");
}

// In a child process: COUNT cases checked after setting up the locale;
// reports the differences and exits with 0 when there are none.
static void
check_in_child (quoting_case const *cases, size_t count)
{
  int wrong = 0;
  for (size_t i = 0; i < count; i++)
    {
      std::string got = quote_case (cases[i]);
      if (got != cases[i].want)
        {
          fprintf (stderr, "row %zu: got \"%s\", expected \"%s\"\n", i,
                   visible (got).c_str (), visible (cases[i].want).c_str ());
          wrong++;
        }
    }
  _exit (wrong == 0 ? 0 : 1);
}

static void
quote_in_gb18030 ()
{
  setenv ("LOCPATH", test_locales, 1);
  if (setlocale (LC_ALL, "zh_CN.GB18030") == nullptr)
    {
      fprintf (stderr, "the locale zh_CN.GB18030 in %s is unusable\n",
               test_locales);
      _exit (2);
    }
  quoting_case const cases[] = {
    { locale_quoting_style, 0, "", "a", "\xa1\xae" "a" "\xa1\xaf" },
    { locale_quoting_style, 0, "", "\xa1\xaf",
      "\xa1\xae" "\\" "\xa1\xaf" "\xa1\xaf" },
    { shell_quoting_style, 0, "", "\xb0\xa1", "\xb0\xa1" },
    // The second byte of this character is a backslash to a shell.
    { shell_quoting_style, 0, "", "\x81\x5c", "'\x81\x5c" "'" },
  };
  check_in_child (cases, std::size (cases));
}

// Whether the C library can load its converter of CHARSET, a module of
// the installed library: a static build for another machine finds none.
static bool
can_convert (char const *charset)
{
  iconv_t cd = iconv_open ("UTF-8", charset);
  if (cd == iconv_t (-1))
    return false;
  iconv_close (cd);
  return true;
}

TEST (quote_gb18030, TwoByteMarksAndTrailBytes)
{
  SKIP_WITHOUT_COMPILED_LOCALES ("zh_CN.GB18030, whose charset is GB18030");
  if (!can_convert ("GB18030"))
    SKIP_TEST ("charset_converters",
               "the C library cannot load its GB18030 converter");
  EXPECT_EXIT (quote_in_gb18030 (), testing::ExitedWithCode (0), "");
}

// CATALOGS holds the catalog of the language xx.  glibc finds it through
// LANGUAGE in the locale de_DE.UTF-8: it ignores LANGUAGE, and translates
// nothing, in the C and POSIX locales, and since 2.41 (Debian 13) in
// C.UTF-8 too, which 2.36 (Debian 12) still treats as any other locale.
// musl ignores LANGUAGE and reads the catalog of the language that the
// locale's name gives, a UTF-8 locale whatever the name: here xx.
static void
quote_with_catalog (char const *catalogs)
{
  char const *locale = "xx";
  if (reads_compiled_locales ())
    {
      locale = "de_DE.UTF-8";
      setenv ("LANGUAGE", "xx", 1);
      setenv ("LOCPATH", test_locales, 1);
    }
  if (setlocale (LC_ALL, locale) == nullptr)
    {
      fprintf (stderr, "the locale %s in %s is unusable\n", locale,
               test_locales);
      _exit (2);
    }
  bindtextdomain ("voravaz", catalogs);
  textdomain ("voravaz");
  quoting_case const cases[] = {
    { locale_quoting_style, 0, "", "a", "«a»" },
    { locale_quoting_style, 0, "", "a»b'", "«a\\»b'»" },
    { clocale_quoting_style, 0, "", "a", "«a»" },
  };
  check_in_child (cases, std::size (cases));
}

TEST (quote_catalog, TranslatedMarks)
{
  temp_dir dir;
  ASSERT_FALSE (dir.path.empty ()) << "cannot make a temporary directory";
  std::string po = dir.path + "/voravaz.po";
  ASSERT_TRUE (write_file (po, "msgid \"\"\n"
                               "msgstr \"Content-Type: text/plain; "
                               "charset=UTF-8\\n\"\n\n"
                               "msgid \"`\"\nmsgstr \"«\"\n\n"
                               "msgid \"'\"\nmsgstr \"»\"\n"));
  std::string mo_dir = dir.path + "/xx/LC_MESSAGES";
  std::filesystem::create_directories (mo_dir);
  std::string command = "msgfmt -o " + mo_dir + "/voravaz.mo " + po;
  ASSERT_EQ (system (command.c_str ()), 0)
      << "msgfmt could not compile the catalog " << po;
  EXPECT_EXIT (quote_with_catalog (dir.path.c_str ()),
               testing::ExitedWithCode (0), "");
}
