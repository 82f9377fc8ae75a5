#include "lib/version-etc.h"

#include "lib/gettext.h"

#include <algorithm>
#include <array>
#include <cstdarg>
#include <cstdlib>

// The copyright line, with slots for the copyright sign and the year.
static char const copyright_format[] = "Copyright %s %d the rivu authors";

constexpr int COPYRIGHT_YEAR = 2026;

// The authors' line for 1 to 9 names; the last format names the first
// nine of ten or more.
constexpr std::array<char const *, 10> authors_formats = {
  N_("Written by %s.\n"),
  N_("Written by %s and %s.\n"),
  N_("Written by %s, %s, and %s.\n"),
  N_("Written by %s, %s, %s,\nand %s.\n"),
  N_("Written by %s, %s, %s,\n%s, and %s.\n"),
  N_("Written by %s, %s, %s,\n%s, %s, and %s.\n"),
  N_("Written by %s, %s, %s,\n%s, %s, %s, and %s.\n"),
  N_("Written by %s, %s, %s,\n%s, %s, %s, %s,\nand %s.\n"),
  N_("Written by %s, %s, %s,\n%s, %s, %s, %s,\n%s, and %s.\n"),
  N_("Written by %s, %s, %s,\n%s, %s, %s, %s,\n%s, %s, and others.\n"),
};

static void
print_authors (FILE *stream, char const *const *authors, size_t n_authors)
{
  if (n_authors == 0)
    abort ();

  // Every format gets nine names; printf ignores the ones it does not use.
  std::array<char const *, 9> names{};
  std::copy_n (authors, std::min (n_authors, names.size ()), names.begin ());
  size_t n = std::min (n_authors, authors_formats.size ());
  fprintf (stream, _(authors_formats[n - 1]), names[0], names[1], names[2],
           names[3], names[4], names[5], names[6], names[7], names[8]);
}

void
version_etc_arn (FILE *stream, char const *command_name, char const *package,
                 char const *version, char const *const *authors,
                 size_t n_authors)
{
  if (command_name != nullptr)
    fprintf (stream, "%s (%s) %s\n", command_name, package, version);
  else
    fprintf (stream, "%s %s\n", package, version);

  // TRANSLATORS: the copyright sign, if the character set has one.
  fprintf (stream, copyright_format, _("(C)"), COPYRIGHT_YEAR);
  fputs (_("\n"
           "License MIT: <https://rivu.example.org/license>\n"
           "This program is free software: you may change and"
           " redistribute it.\n"
           "It comes with no warranty, to the extent permitted by law.\n"
           "\n"),
         stream);

  print_authors (stream, authors, n_authors);
}

void
version_etc (FILE *stream, char const *command_name, char const *package,
             char const *version, ...)
{
  // Ten names are enough to choose the authors' line.
  std::array<char const *, authors_formats.size ()> authors;
  size_t n_authors = 0;

  va_list args;
  va_start (args, version);
  while (n_authors < authors.size ()
         && (authors[n_authors] = va_arg (args, char const *)) != nullptr)
    n_authors++;
  va_end (args);

  version_etc_arn (stream, command_name, package, version, authors.data (),
                   n_authors);
}
