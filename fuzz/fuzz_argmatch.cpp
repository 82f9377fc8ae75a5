// argmatch on random keyword lists, with and without a value list, and
// the report of xargmatch.  The index must be the one that the matching
// rule gives (an exact keyword first; else the one keyword, or the first
// of synonyms, that the argument abbreviates; -1 for none, -2 for an
// ambiguous abbreviation); a failed match must print exactly the
// invalid- or ambiguous-argument line and the list of valid keywords,
// synonyms on one line, and call the exit function.  --follow takes its
// keyword this way.

#include "fuzz-support.h"
#include "lib/argmatch.h"
#include "lib/progname.h"
#include "lib/quotearg.h"

#include <cstdint>
#include <string>
#include <vector>

// The exit function is a plain one that returns, so the call goes on.
static bool exit_fn_called;
static void
note_exit ()
{
  exit_fn_called = true;
}

// The index the matching rule gives.
static ptrdiff_t
expected_match (std::string_view arg, std::vector<std::string> const &keys,
                int const *values)
{
  for (size_t i = 0; i < keys.size (); i++)
    if (keys[i] == arg)
      return i;
  ptrdiff_t first = -1;
  for (size_t i = 0; i < keys.size (); i++)
    if (keys[i].starts_with (arg))
      {
        if (first < 0)
          first = i;
        else if (values == nullptr || values[i] != values[first])
          return -2;
      }
  return first;
}

// What a failed match prints: the problem, then the keywords.
static std::string
expected_report (char const *arg, ptrdiff_t problem,
                 std::vector<std::string> const &keys, int const *values)
{
  char *line;
  if (asprintf (&line, "%s: %s argument %s for %s\nValid arguments are:",
                program_name, problem == -1 ? "invalid" : "ambiguous",
                quotearg_n_style (0, locale_quoting_style, arg),
                quote_n (1, "--ctx")) < 0)
    violation ("out of memory");
  std::string want = line;
  free (line);
  for (size_t i = 0; i < keys.size (); i++)
    {
      bool const new_line = i == 0 || values == nullptr
                            || values[i] != values[i - 1];
      want += new_line ? "\n  - " : ", ";
      want += quote (keys[i].c_str ());
    }
  return want + "\n";
}

extern "C" int
LLVMFuzzerInitialize (int *, char ***)
{
  set_program_name ("rivu");
  return 0;
}

extern "C" int
LLVMFuzzerTestOneInput (uint8_t const *data, size_t size)
{
  if (size < 1)
    return 0;
  bool const with_values = data[0] & 1;
  // The argument, then keywords, each after a null byte; a keyword's
  // first byte chooses its value among a few, so that synonyms are common.
  std::string_view rest (reinterpret_cast<char const *> (data + 1), size - 1);
  std::string const arg (next_field (&rest));
  std::vector<std::string> keys;
  std::vector<int> values;
  while (!rest.empty ())
    {
      std::string_view field = next_field (&rest);
      values.push_back (field.empty () ? 0 : field[0] % 3);
      keys.emplace_back (field.substr (field.empty () ? 0 : 1));
    }
  std::vector<char const *> arglist;
  for (auto const &k : keys)
    arglist.push_back (k.c_str ());
  arglist.push_back (nullptr);
  int const *vallist = with_values ? values.data () : nullptr;

  ptrdiff_t const want = expected_match (arg, keys, vallist);
  ptrdiff_t const got = argmatch (arg.c_str (), arglist.data (), vallist,
                                  sizeof (int));
  if (got != want)
    violation ("argmatch (\"%s\") = %td, expected %td", arg.c_str (), got,
               want);

  char *report = nullptr;
  size_t report_size = 0;
  FILE *err = open_memstream (&report, &report_size);
  standard_streams saved = swap_standard_streams ({ null_stream (), err });
  exit_fn_called = false;
  ptrdiff_t const x = xargmatch ("--ctx", arg.c_str (), arglist.data (),
                                 vallist, sizeof (int), note_exit);
  swap_standard_streams (saved);
  fclose (err);
  std::string const printed (report, report_size);
  free (report);

  if (want >= 0)
    {
      if (x != want || exit_fn_called || !printed.empty ())
        violation ("xargmatch (\"%s\") = %td after a match", arg.c_str (),
                   x);
    }
  else if (x != -1 || !exit_fn_called
           || printed != expected_report (arg.c_str (), want, keys, vallist))
    violation ("xargmatch (\"%s\") = %td, printed:\n%s", arg.c_str (), x,
               printed.c_str ());
  return 0;
}
