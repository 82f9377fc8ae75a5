// Names in messages, quoted.
#pragma once

// ARG between quotation marks, in slot N; valid until slot N is used again.
char const *quote_n (int n, char const *arg);

// quote_n in slot 0.
char const *quote (char const *arg);

// ARG for a "NAME: " prefix, in slot 0.
char const *quotearg_colon (char const *arg);

// Temporary, until the full quoting engine is merged: the quoting styles,
// and quotearg_n_style quoting in slot N as quote_n does, which is what
// the locale style gives in the C locale.
enum quoting_style
{
  literal_quoting_style,
  shell_quoting_style,
  shell_always_quoting_style,
  c_quoting_style,
  c_maybe_quoting_style,
  escape_quoting_style,
  locale_quoting_style,
  clocale_quoting_style,
  custom_quoting_style,
};

char *quotearg_n_style (int n, enum quoting_style s, char const *arg);
