#include "lib/quotearg.h"

#include "lib/c-strcasecmp.h"
#include "lib/gettext.h"
#include "lib/localcharset.h"
#include "lib/xalloc-die.h"
#include "lib/xmalloc.h"

#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <cwchar>
#include <cwctype>

static quoting_options const quote_quoting_options = { locale_quoting_style,
                                                       0, {}, nullptr,
                                                       nullptr };

// One call of the engine: where the output goes and what governs it.
struct quoting_run
{
  char *buffer;
  size_t buffersize;
  size_t len;
  char const *arg;
  size_t argsize;
  quoting_style style;
  int flags;
  uint32_t const *quote_these_too;
  char const *left_quote;
  char const *right_quote;
  bool backslash_escapes;
  bool unibyte_locale;
  bool elide_outer_quotes;
  char const *quote_string;
  size_t quote_string_len;
};

// Counts every byte but writes only those that fit, so that a buffer of
// size 0 measures the result.
static void
store (quoting_run &r, char c)
{
  if (r.len < r.buffersize)
    r.buffer[r.len] = c;
  r.len++;
}

static void
store_string (quoting_run &r, char const *s)
{
  for (; *s != '\0'; s++)
    store (r, *s);
}

static bool
at_end (quoting_run const &r, size_t i)
{
  return r.argsize == SIZE_MAX ? r.arg[i] == '\0' : i == r.argsize;
}

// Multibyte scans and multibyte quote strings need the real length.
static void
measure_arg (quoting_run &r)
{
  if (r.argsize == SIZE_MAX)
    r.argsize = strlen (r.arg);
}

// Opens the quotes unless they are being elided, and remembers the
// closing one.
static void
use_quotes (quoting_run &r, char const *left, char const *right)
{
  if (!r.elide_outer_quotes)
    store_string (r, left);
  r.quote_string = right;
  r.quote_string_len = strlen (right);
}

// The quote-if-needed styles run as their always-quoting forms with the
// outer quotes elided.
static void
elide_quotes_of (quoting_run &r, quoting_style always)
{
  r.style = always;
  r.elide_outer_quotes = true;
}

static void
set_up_style (quoting_run &r)
{
  switch (r.style)
    {
    case literal_quoting_style:
      r.elide_outer_quotes = false;
      break;
    case shell_quoting_style:
      elide_quotes_of (r, shell_always_quoting_style);
      [[fallthrough]];
    case shell_always_quoting_style:
      use_quotes (r, "'", "'");
      break;
    case c_maybe_quoting_style:
      elide_quotes_of (r, c_quoting_style);
      [[fallthrough]];
    case c_quoting_style:
      r.backslash_escapes = true;
      use_quotes (r, "\"", "\"");
      break;
    case escape_quoting_style:
      r.backslash_escapes = true;
      r.elide_outer_quotes = false;
      break;
    case locale_quoting_style:
    case clocale_quoting_style:
      // TRANSLATORS: the opening quotation mark put before names in
      // messages, such as U+201E in German.  It may be more than one
      // character: a guillemet and a no-break space, for instance.
      r.left_quote = gettext_quote (N_("`"), r.style);
      // TRANSLATORS: the closing quotation mark put after names in
      // messages, such as U+201C in German.
      r.right_quote = gettext_quote (N_("'"), r.style);
      [[fallthrough]];
    case custom_quoting_style:
      r.backslash_escapes = true;
      use_quotes (r, r.left_quote, r.right_quote);
      break;
    default:
      abort ();
    }
}

// What is left to do with a byte once the rule for its value has run.
enum byte_action
{
  act_test,     // escape it if it is in the set or the closing quote
  act_escape,   // write it after a backslash
  act_store,    // write it as it is
  act_done,     // nothing: written already, or dropped
  act_restart   // the outer quotes are needed after all
};

static bool
is_shell_always (quoting_run const &r)
{
  return r.style == shell_always_quoting_style;
}

// Only the restart when a shell word turns out to need its quotes.
static byte_action
shell_special_action (quoting_run const &r)
{
  return is_shell_always (r) && r.elide_outer_quotes ? act_restart : act_test;
}

static byte_action
nul_action (quoting_run &r, size_t i, unsigned char &c)
{
  if (!r.backslash_escapes)
    return r.flags & drop_nul_quoting_flag ? act_done : act_test;
  if (r.elide_outer_quotes)
    return act_restart;
  store (r, '\\');
  // "\0" followed by a digit would read back as a longer octal escape.
  if (i + 1 < r.argsize && '0' <= r.arg[i + 1] && r.arg[i + 1] <= '9')
    {
      store (r, '0');
      store (r, '0');
    }
  c = '0';
  return act_test;
}

static bool
is_trigraph_end (char c)
{
  return c != '\0' && strchr ("!'()-/<=>", c) != nullptr;
}

static byte_action
question_action (quoting_run &r, size_t &i, unsigned char &c)
{
  if (is_shell_always (r))
    return r.elide_outer_quotes ? act_restart : act_test;
  if (r.style == c_quoting_style && (r.flags & split_trigraphs_quoting_flag)
      && i + 2 < r.argsize && r.arg[i + 1] == '?'
      && is_trigraph_end (r.arg[i + 2]))
    {
      if (r.elide_outer_quotes)
        return act_restart;
      c = r.arg[i + 2];
      i += 2;
      store_string (r, "?\"\"?");
    }
  return act_test;
}

// The letter of a C escape such as "\n", or 0 when C has none.
static char
escape_letter (unsigned char c)
{
  switch (c)
    {
    case '\a': return 'a';
    case '\b': return 'b';
    case '\f': return 'f';
    case '\n': return 'n';
    case '\r': return 'r';
    case '\t': return 't';
    case '\v': return 'v';
    case '\\': return '\\';
    default: return 0;
    }
}

static byte_action
control_action (quoting_run const &r, unsigned char &c)
{
  bool breaks_shell_word = c == '\n' || c == '\r' || c == '\t' || c == '\\';
  if (breaks_shell_word && is_shell_always (r) && r.elide_outer_quotes)
    return act_restart;
  if (!r.backslash_escapes)
    return act_test;
  c = escape_letter (c);
  return act_escape;
}

static byte_action
backslash_action (quoting_run const &r, unsigned char &c)
{
  // While the quotes are elided nothing else makes a backslash ambiguous.
  if (r.backslash_escapes && r.elide_outer_quotes && r.quote_string_len != 0)
    return act_store;
  return control_action (r, c);
}

static bool
is_whole_arg (quoting_run const &r, size_t i)
{
  return i == 0 && at_end (r, 1);
}

// Bytes that never need quoting nor escaping, whatever the locale.
static bool
is_plain_byte (unsigned char c)
{
  return (('0' <= c && c <= '9') || ('A' <= c && c <= 'Z')
          || ('a' <= c && c <= 'z')
          || (c != '\0' && strchr ("%+,-./:]_", c) != nullptr));
}

static bool
is_shell_special (unsigned char c)
{
  return c != '\0' && strchr (" `!\"$&()*;<=>[^|", c) != nullptr;
}

// The length of one character and whether the locale can show it.
struct char_extent
{
  size_t len;
  bool printable;
};

// Bytes that some multibyte encodings use inside characters and that a
// shell would still see.
static bool
has_shell_trail_byte (char const *p, size_t n)
{
  for (size_t j = 1; j < n; j++)
    if (p[j] != '\0' && strchr ("[\\^`|", p[j]) != nullptr)
      return true;
  return false;
}

// Measures the character at I; false when it forces the outer quotes.
static bool
measure_char (quoting_run &r, size_t i, char_extent &ch)
{
  if (r.unibyte_locale)
    {
      ch = { 1, isprint (static_cast<unsigned char> (r.arg[i])) != 0 };
      return true;
    }
  measure_arg (r);
  mbstate_t state;
  memset (&state, 0, sizeof state);
  ch = { 0, true };
  do
    {
      wchar_t w;
      size_t k = mbrtowc (&w, r.arg + i + ch.len, r.argsize - (i + ch.len),
                          &state);
      if (k == 0)
        break;
      if (k == static_cast<size_t> (-1))
        {
          ch.printable = false;
          break;
        }
      if (k == static_cast<size_t> (-2))
        {
          ch.printable = false;
          while (i + ch.len < r.argsize && r.arg[i + ch.len] != '\0')
            ch.len++;
          break;
        }
      if (is_shell_always (r) && r.elide_outer_quotes
          && has_shell_trail_byte (r.arg + i + ch.len, k))
        return false;
      if (!iswprint (w))
        ch.printable = false;
      ch.len += k;
    }
  while (!mbsinit (&state));
  return true;
}

// Writes the bytes of a character one by one, unprintable ones as octal
// escapes, and leaves I at its last byte.
static byte_action
store_char_bytes (quoting_run &r, size_t &i, char_extent ch,
                  bool &is_right_quote)
{
  bool octal = r.backslash_escapes && !ch.printable;
  size_t end = i + (ch.len != 0 ? ch.len : 1);
  for (; i < end; i++)
    {
      unsigned char c = r.arg[i];
      if (octal)
        {
          if (r.elide_outer_quotes)
            return act_restart;
          store (r, '\\');
          store (r, '0' + c / 64);
          store (r, '0' + c / 8 % 8);
          c = '0' + c % 8;
        }
      else if (is_right_quote)
        {
          store (r, '\\');
          is_right_quote = false;
        }
      store (r, c);
    }
  i = end - 1;
  return act_done;
}

static byte_action
other_byte_action (quoting_run &r, size_t &i, bool &is_right_quote)
{
  char_extent ch;
  if (!measure_char (r, i, ch))
    return act_restart;
  if (1 < ch.len || (r.backslash_escapes && !ch.printable))
    return store_char_bytes (r, i, ch, is_right_quote);
  return act_test;
}

static byte_action
byte_rule (quoting_run &r, size_t &i, unsigned char &c, bool &is_right_quote)
{
  switch (c)
    {
    case '\0':
      return nul_action (r, i, c);
    case '?':
      return question_action (r, i, c);
    case '\a': case '\b': case '\f': case '\v':
    case '\n': case '\r': case '\t':
      return control_action (r, c);
    case '\\':
      return backslash_action (r, c);
    case '{': case '}':
      return is_whole_arg (r, i) ? shell_special_action (r) : act_test;
    case '#': case '~':
      return i == 0 ? shell_special_action (r) : act_test;
    case '\'':
      if (!is_shell_always (r))
        return act_test;
      if (r.elide_outer_quotes)
        return act_restart;
      // Close the quotes, an escaped apostrophe, and open them again.
      store_string (r, "'\\'");
      return act_test;
    default:
      if (is_shell_special (c))
        return shell_special_action (r);
      if (is_plain_byte (c))
        return act_test;
      return other_byte_action (r, i, is_right_quote);
    }
}

static bool
at_closing_quote (quoting_run &r, size_t i)
{
  if (!r.backslash_escapes || r.quote_string_len == 0)
    return false;
  if (1 < r.quote_string_len)
    measure_arg (r);
  return (r.quote_string_len <= r.argsize - i
          && memcmp (r.arg + i, r.quote_string, r.quote_string_len) == 0);
}

static bool
in_set (uint32_t const *set, unsigned char c)
{
  return set != nullptr && (set[c / 32] >> (c % 32) & 1);
}

// Quotes the byte at I and any that belong with it; false to restart.
static bool
quote_byte (quoting_run &r, size_t &i)
{
  bool is_right_quote = false;
  if (at_closing_quote (r, i))
    {
      if (r.elide_outer_quotes)
        return false;
      is_right_quote = true;
    }
  unsigned char c = r.arg[i];
  switch (byte_rule (r, i, c, is_right_quote))
    {
    case act_restart:
      return false;
    case act_done:
      return true;
    case act_test:
      if (!(is_right_quote
            || ((r.backslash_escapes || r.elide_outer_quotes)
                && in_set (r.quote_these_too, c))))
        break;
      [[fallthrough]];
    case act_escape:
      if (r.elide_outer_quotes)
        return false;
      store (r, '\\');
      break;
    case act_store:
      break;
    }
  store (r, c);
  return true;
}

// Runs the style over the whole argument; false when it must start again
// with the outer quotes.
static bool
quote_all (quoting_run &r)
{
  set_up_style (r);
  for (size_t i = 0; !at_end (r, i); i++)
    if (!quote_byte (r, i))
      return false;
  // An empty shell word must be written as a pair of quotes.
  if (r.len == 0 && is_shell_always (r) && r.elide_outer_quotes)
    return false;
  if (r.quote_string != nullptr && !r.elide_outer_quotes)
    store_string (r, r.quote_string);
  return true;
}

size_t
quotearg_buffer_restyled (char *buffer, size_t buffersize, char const *arg,
                          size_t argsize, quoting_style style, int flags,
                          uint32_t const *quote_these_too,
                          char const *left_quote, char const *right_quote)
{
  quoting_run r = { .buffer = buffer, .buffersize = buffersize, .len = 0,
                    .arg = arg, .argsize = argsize, .style = style,
                    .flags = flags, .quote_these_too = quote_these_too,
                    .left_quote = left_quote, .right_quote = right_quote,
                    .backslash_escapes = false,
                    .unibyte_locale = MB_CUR_MAX == 1,
                    .elide_outer_quotes
                    = (flags & elide_outer_quoting_flag) != 0,
                    .quote_string = nullptr, .quote_string_len = 0 };
  if (!quote_all (r))
    return quotearg_buffer_restyled (buffer, buffersize, arg, r.argsize,
                                     r.style,
                                     flags & ~elide_outer_quoting_flag,
                                     nullptr, r.left_quote, r.right_quote);
  if (r.len < buffersize)
    buffer[r.len] = '\0';
  return r.len;
}

char const *
gettext_quote (char const *msgid, quoting_style style)
{
  // Translators choose the marks by translating the two messages.
  char const *translation = _(msgid);
  if (translation != msgid)
    return translation;

  bool opening = msgid[0] == '`';
  char const *charset = locale_charset ();
  if (c_strcasecmp (charset, "UTF-8") == 0)
    return opening ? "\xe2\x80\x98" : "\xe2\x80\x99";
  if (c_strcasecmp (charset, "GB18030") == 0)
    return opening ? "\xa1\xae" : "\xa1\xaf";
  return style == clocale_quoting_style ? "\"" : "'";
}

quoting_options
quoting_options_from_style (quoting_style style)
{
  if (style == custom_quoting_style)
    abort ();
  quoting_options o = {};
  o.style = style;
  return o;
}

// A numbered result slot: VAL, a buffer of SIZE bytes, holds the last
// result given out under its number.
struct slot
{
  size_t size;
  char *val;
};

// The slots, NSLOTS of them.  Slot 0 starts in a static buffer, so that
// the usual short message needs no allocation.
static char slot0_buffer[256];
static slot slot0 = { sizeof slot0_buffer, slot0_buffer };
static slot *slotvec = &slot0;
static unsigned int nslots = 1;

static void
grow_slots (int n)
{
  size_t n1 = static_cast<size_t> (n) + 1;
  if (SIZE_MAX / sizeof *slotvec < n1)
    xalloc_die ();
  bool preallocated = slotvec == &slot0;
  auto *sv = static_cast<slot *> (
      xrealloc (preallocated ? nullptr : slotvec, n1 * sizeof *slotvec));
  if (preallocated)
    *sv = slot0;
  memset (sv + nslots, 0, (n1 - nslots) * sizeof *sv);
  slotvec = sv;
  nslots = n1;
}

static size_t
quote_with_options (char *buffer, size_t size, char const *arg,
                    size_t argsize, quoting_options const *o, int flags)
{
  return quotearg_buffer_restyled (buffer, size, arg, argsize, o->style,
                                   flags, o->quote_these_too, o->left_quote,
                                   o->right_quote);
}

// Slot N holding what WRITE (buffer, size) produces: WRITE stores no more
// than SIZE bytes and returns the full length, as the engine does.
template <typename Writer>
static char const *
fill_slot (int n, Writer write)
{
  int saved_errno = errno;
  if (n < 0)
    abort ();
  if (nslots <= static_cast<unsigned int> (n))
    grow_slots (n);

  slot *s = &slotvec[n];
  size_t qsize = write (s->val, s->size);
  if (s->size <= qsize)
    {
      s->size = qsize + 1;
      if (s->val != slot0_buffer)
        free (s->val);
      s->val = xcharalloc (s->size);
      write (s->val, s->size);
    }
  errno = saved_errno;
  return s->val;
}

static char const *
quotearg_n_options (int n, char const *arg, size_t argsize,
                    quoting_options const *options)
{
  int flags = options->flags | drop_nul_quoting_flag;
  return fill_slot (n, [=] (char *buffer, size_t size) {
    return quote_with_options (buffer, size, arg, argsize, options, flags);
  });
}

// The bytes of ARG, those of unprintable characters as octal escapes.
static size_t
escape_unprintable_buffer (char *buffer, size_t buffersize, char const *arg)
{
  // The literal style with backslash escapes: what is printable stays,
  // the rest becomes octal escapes, and no quotation mark is written.
  quoting_run r = { .buffer = buffer, .buffersize = buffersize, .len = 0,
                    .arg = arg, .argsize = strlen (arg),
                    .style = literal_quoting_style, .flags = 0,
                    .quote_these_too = nullptr, .left_quote = nullptr,
                    .right_quote = nullptr, .backslash_escapes = true,
                    .unibyte_locale = MB_CUR_MAX == 1,
                    .elide_outer_quotes = false, .quote_string = nullptr,
                    .quote_string_len = 0 };
  bool is_right_quote = false;
  for (size_t i = 0; i < r.argsize; i++)
    {
      char_extent ch;
      measure_char (r, i, ch);
      store_char_bytes (r, i, ch, is_right_quote);
    }
  if (r.len < buffersize)
    buffer[r.len] = '\0';
  return r.len;
}

char const *
escape_unprintable (int n, char const *arg)
{
  return fill_slot (n, [=] (char *buffer, size_t size) {
    return escape_unprintable_buffer (buffer, size, arg);
  });
}

char const *
quote_n_mem (int n, char const *arg, size_t argsize)
{
  return quotearg_n_options (n, arg, argsize, &quote_quoting_options);
}

char const *
quote_mem (char const *arg, size_t argsize)
{
  return quote_n_mem (0, arg, argsize);
}

char const *
quote_n (int n, char const *arg)
{
  return quote_n_mem (n, arg, SIZE_MAX);
}

char const *
quote (char const *arg)
{
  return quote_n (0, arg);
}

char const *
quotearg_n_style (int n, quoting_style style, char const *arg)
{
  quoting_options const o = quoting_options_from_style (style);
  return quotearg_n_options (n, arg, SIZE_MAX, &o);
}

void
quotearg_free ()
{
  for (unsigned int i = 1; i < nslots; i++)
    free (slotvec[i].val);
  if (slotvec[0].val != slot0_buffer)
    free (slotvec[0].val);
  slot0 = { sizeof slot0_buffer, slot0_buffer };
  if (slotvec != &slot0)
    free (slotvec);
  slotvec = &slot0;
  nslots = 1;
}
