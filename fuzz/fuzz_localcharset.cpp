// The charset.alias reader on random files: the table it builds must hold
// exactly the pairs of the file (blank-separated words, "#" comments
// where a pair would start, the first lone word ending the file, pairs
// with a word longer than 50 bytes left out), and locale_charset must
// give the replacement of the first pair that names the locale's code
// set or "*".  The file comes from CHARSETALIASDIR, which any user sets.
//
// The table is read once per process; the unit is included here so that
// every input starts from an unread table.

#include "lib/localcharset.cpp"

#include "fuzz-support.h"

#include <sanitizer/allocator_interface.h>

#include <algorithm>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

using alias_pairs = std::vector<std::pair<std::string, std::string>>;

static std::string alias_dir;
static std::string alias_file;
static locale_t locales[2];

static void
remove_alias_dir ()
{
  unlink (alias_file.c_str ());
  rmdir (alias_dir.c_str ());
}

extern "C" int
LLVMFuzzerInitialize (int *, char ***)
{
  char const *tmp = getenv ("TMPDIR");
  std::string dir = std::string (tmp && *tmp ? tmp : "/tmp")
                    + "/fuzz-charset-XXXXXX";
  if (mkdtemp (dir.data ()) == nullptr)
    violation ("cannot make a directory in %s", dir.c_str ());
  alias_dir = dir;
  alias_file = dir + "/charset.alias";
  atexit (remove_alias_dir);
  setenv ("CHARSETALIASDIR", alias_dir.c_str (), 1);
  locales[0] = need_locale ("C");
  locales[1] = need_locale ("C.UTF-8");
  return 0;
}

// A word as the table keeps it: a C string, so up to a null byte.
static std::string
c_word (std::string_view w)
{
  return std::string (w.substr (0, w.find ('\0')));
}

// The pairs of FILE, up to the first pair whose name is empty, which the
// table cannot hold as anything but its end.
static alias_pairs
expected_pairs (std::string_view file)
{
  static constexpr char blanks[] = " \t\n\v\f\r";
  auto skip = [&] { file.remove_prefix (std::min (file.size (),
                      file.find_first_not_of (blanks))); };
  auto word = [&] {
    std::string_view w = file.substr (0, file.find_first_of (blanks));
    file.remove_prefix (w.size ());
    return w;
  };
  alias_pairs pairs;
  for (skip (); !file.empty (); skip ())
    {
      if (file[0] == '#')
        {
          size_t eol = file.find ('\n');
          file.remove_prefix (eol == file.npos ? file.size () : eol + 1);
          continue;
        }
      std::string_view name = word ();
      skip ();
      std::string_view target = word ();
      if (target.empty ())
        break;
      if (name.size () > ALIAS_WORD_MAX || target.size () > ALIAS_WORD_MAX)
        continue;
      if (c_word (name).empty ())
        break;
      pairs.emplace_back (c_word (name), c_word (target));
    }
  return pairs;
}

static alias_pairs
table_pairs (char const *table)
{
  alias_pairs pairs;
  for (char const *p = table; *p != '\0';)
    {
      char const *target = p + strlen (p) + 1;
      pairs.emplace_back (p, target);
      p = target + strlen (target) + 1;
    }
  return pairs;
}

static std::string
expected_charset (alias_pairs const &pairs, char const *codeset)
{
  for (auto const &[name, target] : pairs)
    if (name == codeset || name == "*")
      return target.empty () ? "ASCII" : target;
  return *codeset != '\0' ? codeset : "ASCII";
}

extern "C" int
LLVMFuzzerTestOneInput (uint8_t const *data, size_t size)
{
  FILE *fp = fopen (alias_file.c_str (), "w");
  if (fp == nullptr || fwrite (data, 1, size, fp) != size || fclose (fp) != 0)
    violation ("cannot write %s", alias_file.c_str ());
  std::string_view const file (reinterpret_cast<char const *> (data), size);
  alias_pairs const want = expected_pairs (file);

  charset_aliases = nullptr;
  for (locale_t loc : locales)
    {
      uselocale (loc);
      char const *codeset = nl_langinfo (CODESET);
      std::string const charset = locale_charset ();
      if (charset != expected_charset (want, codeset))
        violation ("%s became %s", codeset, charset.c_str ());
    }
  uselocale (LC_GLOBAL_LOCALE);
  if (table_pairs (charset_aliases) != want)
    violation ("the alias table differs from the file's pairs");
  // An empty table may be a string constant rather than memory of its own.
  if (__sanitizer_get_ownership (charset_aliases))
    free (const_cast<char *> (charset_aliases));
  return 0;
}
