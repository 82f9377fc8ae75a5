/*
 * Compares the complete version notice with expected text, through both the variadic version_etc
 * and the array form version_etc_arn. Each call writes to a memory stream that written_by turns
 * into a string, and the expected string is HEAD followed by an authors line whose wording and
 * line breaks depend on the number of names. A call without authors must abort, so it runs in a
 * child process.
 */
#include "lib/version-etc.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

// Ends with the blank line, so a test appends the authors line directly.
constexpr char HEAD[] = "rivu (ZUD voravaz) 8.22\n"
                        "Copyright (C) 2026 the rivu authors\n"
                        "License MIT: <https://rivu.example.org/license>\n"
                        "This program is free software:"
                        " you may change and redistribute it.\n"
                        "It comes with no warranty,"
                        " to the extent permitted by law.\n"
                        "\n";

// The loop over author counts passes up to 12 of these, so the array must hold at least that many.
char const *const names[] = { "N1", "N2", "N3", "N4", "N5", "N6",
                              "N7", "N8", "N9", "N10", "N11", "N12" };

// What WRITE puts on a stream, byte for byte.
template <typename F>
std::string
written_by (F write)
{
  char *buf = nullptr;
  size_t size = 0;
  FILE *stream = open_memstream (&buf, &size);
  if (stream == nullptr)
    {
      ADD_FAILURE () << "open_memstream failed";
      return {};
    }
  write (stream);
  // The stream has to be closed before buf and size are read: open_memstream brings them up to
  // date only on a flush or close. The buffer stays allocated after that and is freed here.
  fclose (stream);
  std::string text (buf, size);
  free (buf);
  return text;
}

} // namespace

TEST (version_etc, OneAuthor)
{
  EXPECT_EQ (written_by ([] (FILE *s) {
               version_etc (s, "rivu", "ZUD voravaz", "8.22", "Ann Author",
                            nullptr);
             }),
             std::string (HEAD) + "Written by Ann Author.\n");
}

TEST (version_etc, FourAuthors)
{
  EXPECT_EQ (written_by ([] (FILE *s) {
               version_etc (s, "rivu", "ZUD voravaz", "8.22", "A. One",
                            "B. Two", "C. Three", "D. Four", nullptr);
             }),
             std::string (HEAD)
                 + "Written by A. One, B. Two, C. Three,\nand D. Four.\n");
}

// With eleven names, the tenth and eleventh are both replaced by "and others".
TEST (version_etc, MoreThanTenAuthorsNameNine)
{
  EXPECT_EQ (written_by ([] (FILE *s) {
               version_etc (s, "rivu", "ZUD voravaz", "8.22", "N1", "N2",
                            "N3", "N4", "N5", "N6", "N7", "N8", "N9", "N10",
                            "N11", nullptr);
             }),
             std::string (HEAD)
                 + "Written by N1, N2, N3,\nN4, N5, N6, N7,\n"
                   "N8, N9, and others.\n");
}

TEST (version_etc, WithoutCommandName)
{
  std::string text = written_by ([] (FILE *s) {
    version_etc_arn (s, nullptr, "ZUD voravaz", "8.22", names, 1);
  });
  // Only the first line changes: the package and version, without a name.
  std::string const head = HEAD;
  std::string const after_first_line = head.substr (head.find ('\n') + 1);
  EXPECT_EQ (text, "ZUD voravaz 8.22\n" + after_first_line
                       + "Written by N1.\n");
}

TEST (version_etc, AuthorsLineByNumberOfNames)
{
  char const *const others
    = "Written by N1, N2, N3,\nN4, N5, N6, N7,\nN8, N9, and others.\n";
  // Indexed by the number of names. Entry 0 is a placeholder that the loop, starting at 1, doesn't
  // reach; entries 10 to 12 share one text, because from ten names on just nine are printed.
  char const *const lines[] = {
    nullptr,
    "Written by N1.\n",
    "Written by N1 and N2.\n",
    "Written by N1, N2, and N3.\n",
    "Written by N1, N2, N3,\nand N4.\n",
    "Written by N1, N2, N3,\nN4, and N5.\n",
    "Written by N1, N2, N3,\nN4, N5, and N6.\n",
    "Written by N1, N2, N3,\nN4, N5, N6, and N7.\n",
    "Written by N1, N2, N3,\nN4, N5, N6, N7,\nand N8.\n",
    "Written by N1, N2, N3,\nN4, N5, N6, N7,\nN8, and N9.\n",
    others,
    others,
    others,
  };
  for (size_t n = 1; n <= 12; n++)
    {
      SCOPED_TRACE (n);
      EXPECT_EQ (written_by ([n] (FILE *s) {
                   version_etc_arn (s, "rivu", "ZUD voravaz", "8.22", names,
                                    n);
                 }),
                 HEAD + std::string (lines[n]));
    }
}

TEST (version_etc, NoAuthorsAborts)
{
  EXPECT_EXIT (version_etc_arn (stdout, "rivu", "ZUD voravaz", "8.22", names,
                                0),
               testing::KilledBySignal (SIGABRT), "");
  // The null pointer that ends the list comes first here, which makes the count of authors zero.
  EXPECT_EXIT (version_etc (stdout, "rivu", "ZUD voravaz", "8.22", nullptr),
               testing::KilledBySignal (SIGABRT), "");
}
