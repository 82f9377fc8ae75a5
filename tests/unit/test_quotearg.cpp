#include "lib/quotearg.h"
#include "quoting-test.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <string>

// The tests run in the C locale: one byte per character, and no catalog,
// so the locale styles fall back to apostrophes or double quotes.

constexpr int DROP = drop_nul_quoting_flag;
constexpr int ELIDE = elide_outer_quoting_flag;
constexpr int SPLIT = split_trigraphs_quoting_flag;

TEST (quotearg_buffer_restyled, LiteralAndEscapeStyles)
{
  quoting_style const L = literal_quoting_style;
  quoting_style const E = escape_quoting_style;
  expect_quoting_table ({
    { L, 0, "", "", "" },
    { L, 0, "", "a'b\\c\"$ ?#~{", "a'b\\c\"$ ?#~{" },
    { L, 0, "", "\x01\t\n\x7f\x80\xff", "\x01\t\n\x7f\x80\xff" },
    { L, 0, "", "a\0b"sv, "a\0b"sv },
    { L, DROP, "", "a\0b"sv, "ab" },
    { L, ELIDE, "", "x y", "x y" },
    { E, 0, "", "", "" },
    { E, 0, "", "a b'\"?#~{$", R"(a b'"?#~{$)" },
    { E, 0, "", "a\\b", R"(a\\b)" },
    { E, 0, "", "\a\b\f\n\r\t\v", R"(\a\b\f\n\r\t\v)" },
    { E, 0, "", "\x01\x1f\x7f\x80\xff", R"(\001\037\177\200\377)" },
    { E, 0, "", "a\0b"sv, R"(a\0b)" },
    { E, 0, "", "a\0" "7"sv, R"(a\0007)" },
    { E, DROP, "", "a\0b"sv, R"(a\0b)" },
    { E, ELIDE, "", "a\n", R"(a\n)" },
  });
}

TEST (quotearg_buffer_restyled, ShellStyles)
{
  quoting_style const S = shell_quoting_style;
  quoting_style const SA = shell_always_quoting_style;
  expect_quoting_table ({
    { S, 0, "", "", "''" },
    { S, 0, "", "abcXYZ019@%+,-./:]_", "abcXYZ019@%+,-./:]_" },
    { S, 0, "", "a b", "'a b'" },
    { S, 0, "", "a?", "'a?'" },
    { S, 0, "", "a\nb", "'a\nb'" },
    { S, 0, "", "a\tb", "'a\tb'" },
    { S, 0, "", "a\rb", "'a\rb'" },
    { S, 0, "", "a\\b", R"('a\b')" },
    { S, 0, "", "it's", R"('it'\''s')" },
    { S, 0, "", "{", "'{'" },
    { S, 0, "", "}", "'}'" },
    { S, 0, "", "{}", "{}" },
    { S, 0, "", "a{", "a{" },
    { S, DROP, "", "{\0"sv, "{" },
    { S, 0, "", "#a", "'#a'" },
    { S, 0, "", "a#", "a#" },
    { S, 0, "", "~a", "'~a'" },
    { S, 0, "", "a~", "a~" },
    // Other control bytes mean nothing to a shell.
    { S, 0, "", "a\ab\x01\x7f\x80\xff", "a\ab\x01\x7f\x80\xff" },
    { S, 0, "", "a\0b"sv, "a\0b"sv },
    { S, DROP, "", "a\0b"sv, "ab" },
    { S, DROP, "", "\0"sv, "''" },
    { S, 0, "", "a\0b c"sv, "'a\0b c'"sv },
    { SA, 0, "", "", "''" },
    { SA, 0, "", "abc", "'abc'" },
    { SA, 0, "", "it's", R"('it'\''s')" },
    { SA, 0, "", "'", R"(''\''')" },
    { SA, 0, "", "a\\b\n", "'a\\b\n'" },
    { SA, ELIDE, "", "abc", "abc" },
    { SA, ELIDE, "", "a b", "'a b'" },
  });
}

TEST (quotearg_buffer_restyled, ShellSpecialsForceQuotes)
{
  // The strings outlive the table that views them.
  std::vector<std::string> args, wants;
  for (char const *p = " `!\"$&()*;<=>[^|"; *p != '\0'; p++)
    {
      args.push_back ("a"s + *p + "b");
      wants.push_back ("'" + args.back () + "'");
    }
  std::vector<quoting_case> cases;
  for (size_t i = 0; i < args.size (); i++)
    cases.push_back ({ shell_quoting_style, 0, "", args[i], wants[i] });
  expect_quoting_table (cases);
}

TEST (quotearg_buffer_restyled, CStyles)
{
  quoting_style const C = c_quoting_style;
  quoting_style const CM = c_maybe_quoting_style;
  expect_quoting_table ({
    { C, 0, "", "", R"("")" },
    { C, 0, "", "a'b", R"("a'b")" },
    { C, 0, "", "a\"b", R"("a\"b")" },
    { C, 0, "", "a\\b", R"("a\\b")" },
    { C, 0, "", "\a\b\f\n\r\t\v", R"("\a\b\f\n\r\t\v")" },
    { C, 0, "", "\x01\x7f\x80\xff", R"("\001\177\200\377")" },
    { C, 0, "", "a\0b"sv, R"("a\0b")" },
    { C, 0, "", "\0" "12"sv, R"("\00012")" },
    { C, 0, "", "{#~ $*", R"("{#~ $*")" },
    { C, 0, "", "?\?=", R"("??=")" },
    { C, SPLIT, "", "?\?=", R"("?""?=")" },
    { C, SPLIT, "", "a?\?'b", R"("a?""?'b")" },
    { C, SPLIT, "", "??\?=", R"("??""?=")" },
    { C, SPLIT, "", "?\?x", R"("??x")" },
    { C, SPLIT, "", "?\?", R"("??")" },
    { C, ELIDE, "", "abc", "abc" },
    { CM, 0, "", "", "" },
    { CM, 0, "", "a b#~{$'", "a b#~{$'" },
    { CM, 0, "", "a\\b", R"(a\b)" },
    { CM, 0, "", "a\nb", R"("a\nb")" },
    { CM, 0, "", "a\"b", R"("a\"b")" },
    { CM, 0, "", "a\x01", R"("a\001")" },
    { CM, 0, "", "a\0b"sv, R"("a\0b")" },
    { CM, 0, "", "?\?=", "?\?=" },
    { CM, SPLIT, "", "?\?=", R"("?""?=")" },
    // Once quoted, the backslash seen before the newline is escaped too.
    { CM, 0, "", "a\\b\n", R"("a\\b\n")" },
  });
}

TEST (quotearg_buffer_restyled, LocaleAndCustomStyles)
{
  quoting_style const Lo = locale_quoting_style;
  quoting_style const CL = clocale_quoting_style;
  quoting_style const Cu = custom_quoting_style;
  expect_quoting_table ({
    { Lo, 0, "", "", "''" },
    { Lo, 0, "", "abc", "'abc'" },
    { Lo, 0, "", "it's", R"('it\'s')" },
    { Lo, 0, "", "a\\b", R"('a\\b')" },
    { Lo, 0, "", "a\"b?#~{} $*`", R"('a"b?#~{} $*`')" },
    { Lo, 0, "", "#", "'#'" },
    { Lo, 0, "", "{", "'{'" },
    { Lo, 0, "", "\a\b\f\n\r\t\v", R"('\a\b\f\n\r\t\v')" },
    { Lo, 0, "", "\x01\x7f\x80\xff", R"('\001\177\200\377')" },
    { Lo, 0, "", "a\0b"sv, R"('a\0b')" },
    { Lo, 0, "", "a\0" "1"sv, R"('a\0001')" },
    { Lo, ELIDE, "", "abc", "abc" },
    { Lo, ELIDE, "", "it's", R"('it\'s')" },
    { Lo, ELIDE, "", "a\\b", R"(a\b)" },
    { CL, 0, "", "abc", R"("abc")" },
    { CL, 0, "", "a\"b'", R"("a\"b'")" },
    { Cu, 0, "", "", "<<>>" },
    { Cu, 0, "", "a>b", "<<a>b>>" },
    { Cu, 0, "", "a>>b", R"(<<a\>>b>>)" },
    { Cu, 0, "", "a>>>", R"(<<a\>\>>>>)" },
    { Cu, ELIDE, "", "ab", "ab" },
    { Cu, ELIDE, "", "a>>", R"(<<a\>>>>)" },
  });
}

TEST (quotearg_buffer_restyled, ExtraBytes)
{
  expect_quoting_table ({
    { escape_quoting_style, 0, "a", "bab", R"(b\ab)" },
    { locale_quoting_style, 0, ":", "a:b", R"('a\:b')" },
    { literal_quoting_style, 0, ":", "a:b", "a:b" },
    { shell_always_quoting_style, 0, "x", "axb", "'axb'" },
    { shell_quoting_style, 0, "x", "ab", "ab" },
    { shell_quoting_style, 0, "x", "axb", "'axb'" },
    // While eliding, a byte of the set asks for the quotes instead, and
    // with them it needs no escape.
    { c_maybe_quoting_style, 0, ":", "a:b", R"("a:b")" },
  });
}

TEST (quote, LaterCallsReuseTheSlot)
{
  char const *first = quote ("one");
  char const *second = quote ("two");
  EXPECT_EQ (first, second);
  EXPECT_STREQ (first, "'two'");

  char const *zero = quote_n (0, "a");
  char const *one = quote_n (1, "b");
  char const *seven = quote_n (7, "c");
  EXPECT_STREQ (zero, "'a'");
  EXPECT_STREQ (one, "'b'");
  EXPECT_STREQ (seven, "'c'");
  EXPECT_STREQ (quote_n (1, "d"), "'d'");
  EXPECT_STREQ (zero, "'a'");
  EXPECT_STREQ (seven, "'c'");
}

TEST (quote, LongResultsAreCompleteAndGrowTheSlot)
{
  quotearg_free ();
  char const *fixed = quote ("x");

  // 253 bytes quote to 255, which still fit the first buffer with the
  // null byte; one more byte does not.
  std::string fits (253, 'n');
  EXPECT_EQ (quote (fits.c_str ()), fixed);
  EXPECT_EQ (quote (fits.c_str ()), "'" + fits + "'");

  std::string grows (254, 'n');
  char const *grown = quote (grows.c_str ());
  EXPECT_NE (grown, fixed);
  EXPECT_EQ (grown, "'" + grows + "'");

  std::string escaped (300, 'e');
  escaped += '\x01';
  std::string escaped_quoted
      = std::string ("'").append (300, 'e').append ("\\001'");
  char const *longer = quote (escaped.c_str ());
  EXPECT_EQ (longer, escaped_quoted);
  EXPECT_EQ (quote ("x"), longer) << "a grown buffer is kept";

  EXPECT_EQ (quote_n (2, escaped.c_str ()), escaped_quoted);

  quotearg_free ();
  EXPECT_EQ (quote ("x"), fixed);
  EXPECT_STREQ (quote_n (2, "y"), "'y'");
}

TEST (quote, KeepsErrno)
{
  std::string name (400, 'n');
  errno = ENOENT;
  quote ("x");
  EXPECT_EQ (errno, ENOENT);
  quote (name.c_str ());
  EXPECT_EQ (errno, ENOENT);
  quote_n (5, name.c_str ());
  EXPECT_EQ (errno, ENOENT);
  quotearg_n_style (3, shell_quoting_style, "a b");
  EXPECT_EQ (errno, ENOENT);
}

TEST (quote, WithLengthShowsNullBytes)
{
  EXPECT_EQ (std::string (quote_mem ("a\0" "1", 3)), R"('a\0001')");
  EXPECT_EQ (std::string (quote_n_mem (1, "a\0b", 3)), R"('a\0b')");
}

TEST (quotearg_n_style, QuotesInTheGivenStyle)
{
  char const *shell = quotearg_n_style (0, shell_quoting_style, "a b");
  char const *c = quotearg_n_style (1, c_maybe_quoting_style, "a\nb");
  EXPECT_STREQ (shell, "'a b'");
  EXPECT_STREQ (c, R"("a\nb")");
  EXPECT_STREQ (quotearg_n_style (1, escape_quoting_style, "a b"), "a b");
}

TEST (quotearg_death, ProgrammingErrorsAbort)
{
  EXPECT_EXIT (quote_n (-1, "x"), testing::KilledBySignal (SIGABRT), "");
  EXPECT_EXIT (quoting_options_from_style (custom_quoting_style),
               testing::KilledBySignal (SIGABRT), "");
  EXPECT_EXIT (quotearg_buffer_restyled (nullptr, 0, "x", 1,
                                         static_cast<quoting_style> (9), 0,
                                         nullptr, nullptr, nullptr),
               testing::KilledBySignal (SIGABRT), "");
}

TEST (escape_unprintable, OnlyUnprintableBytesBecomeOctal)
{
  EXPECT_STREQ (escape_unprintable (0, "plain name"), "plain name");
  EXPECT_STREQ (escape_unprintable (0, R"(back\slash 'it' "q" ?#~)"),
                R"(back\slash 'it' "q" ?#~)");
  EXPECT_STREQ (escape_unprintable (0, "\x1b[31mRED"), R"(\033[31mRED)");
  EXPECT_STREQ (escape_unprintable (0, "a\nb\tc\x7f"), R"(a\012b\011c\177)");
  // Outside the C locale's characters.
  EXPECT_STREQ (escape_unprintable (0, "caf\xc3\xa9"), R"(caf\303\251)");
  EXPECT_STREQ (escape_unprintable (0, ""), "");
}

TEST (escape_unprintable, UsesItsSlotAndKeepsErrno)
{
  std::string escaped (300, 'e');
  escaped += '\x01';
  char const *quoted = quote_n (1, "q");
  errno = EACCES;
  EXPECT_EQ (escape_unprintable (2, escaped.c_str ()),
             std::string (300, 'e') + "\\001");
  EXPECT_EQ (errno, EACCES);
  EXPECT_STREQ (quoted, "'q'");
}
