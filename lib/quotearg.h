// Quoting of byte strings: names in messages, C strings, shell words.  A
// name can hold any byte; quoted, it reads back unambiguously, and in the
// escaping styles its control bytes never reach the terminal.
#pragma once

#include <cstddef>
#include <cstdint>

// The values index keyword tables of programs that let the user choose.
enum quoting_style
{
  literal_quoting_style,       // as is
  shell_quoting_style,         // single quotes for a POSIX shell, if needed
  shell_always_quoting_style,  // single quotes for a POSIX shell, always
  c_quoting_style,             // a C string literal
  c_maybe_quoting_style,       // a C string literal, if needed
  escape_quoting_style,        // C escapes without the double quotes
  locale_quoting_style,        // C escapes in the locale's quotation marks
  clocale_quoting_style,       // the same, double quotes as the fallback
  custom_quoting_style         // C escapes in caller-given quote strings
};

enum quoting_flags
{
  // Leave out null bytes in the styles without backslash escapes.
  drop_nul_quoting_flag = 1,
  // Leave out the surrounding quotes unless something needs them.
  elide_outer_quoting_flag = 2,
  // Break up "??" trigraphs in c_quoting_style.
  split_trigraphs_quoting_flag = 4
};

struct quoting_options
{
  quoting_style style;
  int flags;
  // One bit per byte value: bytes to escape (or to quote, when eliding).
  uint32_t quote_these_too[256 / 32];
  // The quote strings of custom_quoting_style, null otherwise.
  char const *left_quote;
  char const *right_quote;
};

// Writes the quoted form of ARG into BUFFER, storing no more than
// BUFFERSIZE bytes, and returns its full length without the terminating
// null byte; BUFFERSIZE 0 measures.  ARGSIZE is the length of ARG, or
// SIZE_MAX when ARG ends at its first null byte.  QUOTE_THESE_TOO may be
// null.  LEFT_QUOTE and RIGHT_QUOTE are required by custom_quoting_style
// only.
size_t quotearg_buffer_restyled (char *buffer, size_t buffersize,
                                 char const *arg, size_t argsize,
                                 quoting_style style, int flags,
                                 uint32_t const *quote_these_too,
                                 char const *left_quote,
                                 char const *right_quote);

// The opening (MSGID "`") or closing (MSGID "'") mark of the two
// locale styles: the catalog's translation, else one for the character set.
char const *gettext_quote (char const *msgid, quoting_style style);

// Options with STYLE and every other field zero; custom_quoting_style,
// which needs quote strings, aborts.
quoting_options quoting_options_from_style (quoting_style style);

// The functions below write their result into numbered slot N (0 and up; a
// negative N aborts) and return it.  A result stays valid until slot N is
// used again or quotearg_free runs, so one message can quote several
// names in different slots.  They keep errno, so that a failure can be
// reported after its name is quoted.

// ARGSIZE bytes of ARG, null bytes included, in the locale's quotation
// marks.
char const *quote_n_mem (int n, char const *arg, size_t argsize);

// quote_n_mem in slot 0.
char const *quote_mem (char const *arg, size_t argsize);

// ARG, up to its null byte, in the locale's quotation marks.
char const *quote_n (int n, char const *arg);

// quote_n in slot 0.
char const *quote (char const *arg);

// ARG, up to its null byte, in STYLE.
char const *quotearg_n_style (int n, quoting_style style, char const *arg);

// ARG as it is, except that each byte that is not part of a printable
// character of the locale (a control byte, a byte of an invalid sequence)
// is written as a backslash and three octal digits, in slot N.  Nothing
// else is escaped, a backslash included, so an ordinary name comes out
// unchanged; for names that a message shows without quotes.
char const *escape_unprintable (int n, char const *arg);

// Give back the memory of every slot; results returned before are no
// longer valid, and the slots keep working.
void quotearg_free ();
