#include "lib/getopt.h"

#include "lib/gettext.h"

#include <algorithm>
#include <cassert>
#include <cstdio>
#include <cstdlib>
#include <cstring>

// Where the scan of a command line stands between calls.  The words
// before operands_begin are options already returned, those from
// operands_begin to optind are operands passed over.
static struct
{
  bool started;
  bool operand_ends_options;  // POSIXLY_CORRECT is set
  int operands_begin;
  char const *group;  // the short options left in the word at optind
} scan;

static void
start_scan ()
{
  if (optind == 0)
    optind = 1;
  scan.started = true;
  scan.operand_ends_options = getenv ("POSIXLY_CORRECT") != nullptr;
  scan.operands_begin = optind;
  scan.group = nullptr;
}

static bool
is_operand (char const *word)
{
  return word[0] != '-' || word[1] == '\0';
}

// Done with the N words at optind, an option and perhaps its argument:
// step over them and move them in front of the operands passed over.
static void
take_words (char **argv, int n)
{
  optind += n;
  std::rotate (argv + scan.operands_begin, argv + optind - n, argv + optind);
  scan.operands_begin += n;
}

// The next option of the group of short options at optind.
static int
short_option (int argc, char **argv, char const *shortopts)
{
  char const c = *scan.group++;
  bool const word_ends = *scan.group == '\0';
  if (word_ends)
    scan.group = nullptr;
  char const *const known = c == ':' ? nullptr : strchr (shortopts, c);
  if (known == nullptr)
    {
      fprintf (stderr, _("%s: invalid option -- '%c'\n"), argv[0], c);
      if (word_ends)
        take_words (argv, 1);
      return '?';
    }
  if (known[1] != ':')
    {
      if (word_ends)
        take_words (argv, 1);
      return c;
    }

  // The argument is the rest of the word, or else the next word.
  char const *const rest = scan.group;
  scan.group = nullptr;
  if (!word_ends)
    {
      optarg = const_cast<char *> (rest);
      take_words (argv, 1);
    }
  else if (optind + 1 < argc)
    {
      optarg = argv[optind + 1];
      take_words (argv, 2);
    }
  else
    {
      fprintf (stderr, _("%s: option requires an argument -- '%c'\n"),
               argv[0], c);
      take_words (argv, 1);
      return '?';
    }
  return c;
}

// Whether entries A and B do the same, so that a prefix of both names
// either of them.
static bool
same_meaning (option const &a, option const &b)
{
  return a.has_arg == b.has_arg && a.val == b.val;
}

// The entry of LONGOPTS that the LENGTH bytes at NAME designate: the one
// of that name, or the first whose name they begin; null when none does.
// *AMBIGUOUS tells whether they begin names of different meanings.
static option const *
find_long_option (char const *name, size_t length, option const *longopts,
                  bool *ambiguous)
{
  option const *found = nullptr;
  *ambiguous = false;
  for (option const *o = longopts; o->name != nullptr; o++)
    if (strlen (o->name) == length && memcmp (o->name, name, length) == 0)
      {
        *ambiguous = false;
        return o;
      }
    else if (strncmp (o->name, name, length) == 0)
      {
        if (found == nullptr)
          found = o;
        else if (!same_meaning (*found, *o))
          *ambiguous = true;
      }
  return found;
}

// Report that the LENGTH bytes at NAME, in WORD, begin the names of
// entries of different meanings from FIRST on in their table: FIRST and
// each that means something else.
static void
report_ambiguous (char const *program, char const *word, char const *name,
                  size_t length, option const *first)
{
  fprintf (stderr, _("%s: option '%s' is ambiguous; possibilities:"),
           program, word);
  for (option const *o = first; o->name != nullptr; o++)
    if (strncmp (o->name, name, length) == 0
        && (o == first || !same_meaning (*first, *o)))
      // TRANSLATORS: a long option that the ambiguous abbreviation of the
      // message above may stand for; each follows it after a blank.
      fprintf (stderr, _(" '--%s'"), o->name);
  putc ('\n', stderr);
}

// The long option in the word at optind.
static int
long_option (int argc, char **argv, option const *longopts)
{
  char const *const word = argv[optind];
  char const *const name = word + 2;
  char const *const equals = strchr (name, '=');
  size_t const length = equals != nullptr ? size_t (equals - name)
                                          : strlen (name);
  bool ambiguous;
  option const *const o = find_long_option (name, length, longopts,
                                            &ambiguous);
  if (o == nullptr || ambiguous)
    {
      if (o == nullptr)
        fprintf (stderr, _("%s: unrecognized option '--%s'\n"), argv[0],
                 name);
      else
        report_ambiguous (argv[0], word, name, length, o);
      take_words (argv, 1);
      return '?';
    }
  assert (o->flag == nullptr);

  if (equals != nullptr)
    {
      if (o->has_arg == no_argument)
        {
          fprintf (stderr, _("%s: option '--%s' doesn't allow an argument\n"),
                   argv[0], o->name);
          take_words (argv, 1);
          return '?';
        }
      optarg = const_cast<char *> (equals + 1);
      take_words (argv, 1);
    }
  else if (o->has_arg == required_argument)
    {
      if (optind + 1 == argc)
        {
          fprintf (stderr, _("%s: option '--%s' requires an argument\n"),
                   argv[0], o->name);
          take_words (argv, 1);
          return '?';
        }
      optarg = argv[optind + 1];
      take_words (argv, 2);
    }
  else
    take_words (argv, 1);
  return o->val;
}

int
rivu_getopt_long (int argc, char **argv, char const *shortopts,
                  option const *longopts)
{
  if (optind == 0 || !scan.started)
    start_scan ();
  optarg = nullptr;
  if (scan.group != nullptr)
    return short_option (argc, argv, shortopts);

  if (!scan.operand_ends_options)
    while (optind < argc && is_operand (argv[optind]))
      optind++;
  if (optind >= argc || is_operand (argv[optind]))
    {
      optind = scan.operands_begin;
      return -1;
    }

  char const *const word = argv[optind];
  if (strcmp (word, "--") == 0)
    {
      take_words (argv, 1);
      optind = scan.operands_begin;
      return -1;
    }
  if (word[1] == '-')
    return long_option (argc, argv, longopts);
  scan.group = word + 1;
  return short_option (argc, argv, shortopts);
}
