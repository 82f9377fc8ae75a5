// The quoting engine in every style with every flag combination, in the
// C, C.UTF-8 and zh_CN.GB18030 locales.  Every name in a message goes
// through it, so it must be exact about lengths and lossless:
// - measuring (a buffer of size 0) gives the length that writing gives;
// - a buffer of that length, one byte shorter or half as long is never
//   written past its end and holds the prefix of the full result;
// - the styles with backslash escapes write no raw control byte, and in
//   the C locale nothing but printable ASCII;
// - in the locale styles (no eliding, no extra bytes) the result decodes
//   back to the argument;
// - the literal style gives the argument itself, less its null bytes
//   when those are to be dropped.

#include "fuzz-support.h"
#include "lib/quotearg.h"

#include <cstdint>
#include <cwchar>
#include <string>
#include <string_view>

static locale_t locales[3];

// Caller-given quotes for the custom style.
static char const *const custom_quotes[][2] = {
  { "<<", ">>" }, { "\"", "\"" }, { "'", "'" },
  { "\xc2\xab", "\xc2\xbb" }, { "", "" }, { "[", "]]" },
};
constexpr size_t N_CUSTOM = sizeof custom_quotes / sizeof *custom_quotes;

struct request
{
  quoting_style style;
  int flags;
  uint32_t const *quote_these_too;
  char const *left;
  char const *right;
  std::string_view arg;
  size_t argsize;
};

static size_t
quote_into (request const &r, char *buffer, size_t size)
{
  return quotearg_buffer_restyled (buffer, size, r.arg.data (), r.argsize,
                                   r.style, r.flags, r.quote_these_too,
                                   r.left, r.right);
}

// The length of the character at the start of S in the current locale;
// 1 for a byte that starts none.
static size_t
char_length (std::string_view s)
{
  mbstate_t state = {};
  size_t k = mbrtowc (nullptr, s.data (), s.size (), &state);
  return k == 0 || k > s.size () ? 1 : k;
}

// The argument back from a result of the locale styles without their
// quotes: a backslash and a letter, a backslash and up to three octal
// digits, a backslash and any other character, or a character, which
// stands for itself.  It reads characters, not bytes: in GB18030 a
// backslash byte may be the second half of a character.
static bool
decode (std::string_view body, std::string *arg)
{
  static char const letters[] = "abfnrtv";
  static char const controls[] = "\a\b\f\n\r\t\v";
  while (!body.empty ())
    {
      bool const escaped = body[0] == '\\';
      if (escaped)
        {
          body.remove_prefix (1);
          if (body.empty ())
            return false;
          char const *letter = strchr (letters, body[0]);
          if (letter != nullptr && body[0] != '\0')
            {
              *arg += controls[letter - letters];
              body.remove_prefix (1);
              continue;
            }
          if ('0' <= body[0] && body[0] <= '7')
            {
              int byte = 0;
              size_t n = 0;
              for (; n < 3 && n < body.size () && '0' <= body[n]
                     && body[n] <= '7'; n++)
                byte = byte * 8 + (body[n] - '0');
              *arg += char (byte);
              body.remove_prefix (n);
              continue;
            }
        }
      size_t n = char_length (body);
      *arg += body.substr (0, n);
      body.remove_prefix (n);
    }
  return true;
}

// The styles from c_quoting_style on write every control byte as an
// escape; in a unibyte locale they escape every byte outside ASCII too,
// apart from the caller's custom quotes.
static void
check_no_raw_controls (request const &r, std::string const &out,
                       bool unibyte)
{
  bool const ascii = unibyte && r.style != custom_quoting_style;
  for (unsigned char c : out)
    if (c < ' ' || c == 0x7f || (ascii && c >= 0x80))
      violation ("style %d flags %d: raw byte %#x in the quoted form",
                 r.style, r.flags, c);
}

static void
check_decodes (request const &r, std::string const &out)
{
  std::string_view const left = gettext_quote ("`", r.style);
  std::string_view const right = gettext_quote ("'", r.style);
  std::string_view body = out;
  if (!body.starts_with (left) || !body.substr (left.size ()).ends_with (right))
    violation ("style %d: the result lacks its quotation marks", r.style);
  body = body.substr (left.size (), body.size () - left.size () - right.size ());

  std::string decoded;
  std::string_view const arg = r.arg.substr (0, r.argsize);
  if (!decode (body, &decoded) || decoded != arg)
    violation ("style %d: the result does not decode to the argument",
               r.style);
}

extern "C" int
LLVMFuzzerInitialize (int *, char ***)
{
  locales[0] = need_locale ("C");
  locales[1] = need_locale ("C.UTF-8");
  locales[2] = need_locale ("zh_CN.GB18030");
  return 0;
}

extern "C" int
LLVMFuzzerTestOneInput (uint8_t const *data, size_t size)
{
  if (size < 4)
    return 0;
  size_t const which_locale = data[0] % 3;
  uselocale (locales[which_locale]);
  request r;
  r.style = static_cast<quoting_style> (data[1] % (custom_quoting_style + 1));
  r.flags = data[2] & 7;
  bool const with_set = data[3] & 1;
  bool const up_to_null = data[3] & 2;
  r.left = custom_quotes[(data[3] >> 2) % N_CUSTOM][0];
  r.right = custom_quotes[(data[3] >> 2) % N_CUSTOM][1];
  data += 4;
  size -= 4;

  uint32_t set[8] = {};
  r.quote_these_too = nullptr;
  if (with_set && size >= sizeof set)
    {
      memcpy (set, data, sizeof set);
      r.quote_these_too = set;
      data += sizeof set;
      size -= sizeof set;
    }
  r.arg = std::string_view (reinterpret_cast<char const *> (data), size);
  // Without a length the argument ends at its first null byte, so it
  // gets one of its own.
  std::string const terminated (r.arg);
  if (up_to_null)
    {
      r.arg = terminated.c_str ();
      r.argsize = SIZE_MAX;
    }
  else
    r.argsize = r.arg.size ();

  size_t const len = quote_into (r, nullptr, 0);
  std::string full (len + 1, '\x7f');
  if (quote_into (r, full.data (), full.size ()) != len || full[len] != '\0')
    violation ("style %d flags %d: writing gives another length than"
               " measuring (%zu)", r.style, r.flags, len);
  full.resize (len);

  // Exact-size heap buffers, so that a write past the end is caught.
  for (size_t short_size : { len, len - 1, len / 2 })
    {
      if (short_size > len)
        continue;
      char *buffer = static_cast<char *> (malloc (short_size));
      if (quote_into (r, buffer, short_size) != len
          || memcmp (buffer, full.data (), short_size) != 0)
        violation ("style %d flags %d: a buffer of %zu bytes does not hold"
                   " the prefix", r.style, r.flags, short_size);
      free (buffer);
    }

  if (up_to_null)
    r.argsize = strlen (r.arg.data ());
  if (r.style >= c_quoting_style)
    check_no_raw_controls (r, full, which_locale == 0);
  // Eliding or extra escapes make the form ambiguous; names in messages
  // use neither.
  bool const plain = (r.flags & elide_outer_quoting_flag) == 0
                     && r.quote_these_too == nullptr;
  if ((r.style == locale_quoting_style || r.style == clocale_quoting_style)
      && plain)
    check_decodes (r, full);
  if (r.style == literal_quoting_style)
    {
      std::string want (r.arg.substr (0, r.argsize));
      if (r.flags & drop_nul_quoting_flag)
        std::erase (want, '\0');
      if (full != want)
        violation ("literal style: the result is not the argument");
    }
  return 0;
}
