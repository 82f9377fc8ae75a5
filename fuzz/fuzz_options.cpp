// The whole command-line parser in-process (parse_command_line: the
// historical single-argument forms, then the options through rivu's own
// option parser), on random argument vectors at several POSIX levels
// (_POSIX2_VERSION), with and without POSIXLY_CORRECT, against a model of
// what each form means.  The model says, for every vector, whether the run
// goes on or ends and with which status, and when it goes on every
// setting and the operands left in order.  The command line is the one
// input every user controls, and a form accepted at the wrong level or a
// setting left behind would change what is printed.

#include "fuzz-support.h"
#include "suffix-model.h"

#include <climits>

#define main rivu_main
#include "src/rivu.cpp"
#undef main

#include <optional>
#include <string>
#include <vector>

// The levels tried, and whether each allows the "+" forms.
static struct
{
  char const *value;  // of _POSIX2_VERSION, or null for unset
  bool obsolete;
} const levels[] = {
  { nullptr, true },   { "199209", true },   { "200112", false },
  { "200809", false }, { " 200112", false }, { "200112x", true },
  { "", true },        { "-1", true },       { "99999999999", false },
};
constexpr size_t N_LEVELS = sizeof levels / sizeof *levels;

// What one parse comes to.
struct outcome
{
  std::optional<int> exit_status;  // set when main is to end the run
  uintmax_t n_units = 10;
  bool count_lines = true;
  bool from_start = false;
  bool forever = false;
  Follow_mode follow_mode = Follow_descriptor;
  bool retry = false;
  uintmax_t max_stats = 5;
  unsigned long pid = 0;
  bool presume_input_pipe = false;
  Header_mode headers = Header_mode::multiple_files;
  double sleep = 1.0;
  std::vector<std::string> operands;

  bool
  operator== (outcome const &o) const
  {
    return exit_status == o.exit_status
           && (exit_status
               || (n_units == o.n_units && count_lines == o.count_lines
                   && from_start == o.from_start && forever == o.forever
                   && follow_mode == o.follow_mode && retry == o.retry
                   && max_stats == o.max_stats && pid == o.pid
                   && presume_input_pipe == o.presume_input_pipe
                   && headers == o.headers
                   && memcmp (&sleep, &o.sleep, sizeof sleep) == 0
                   && operands == o.operands));
  }
};

// The model.  ARGS excludes the program name.

// The historical form ARG with what follows it (REST words, the first of
// them SECOND); false when it is not one.
static bool
model_obsolete (std::string const &arg, size_t rest, std::string const *second,
                bool obsolete_level, outcome *o)
{
  bool const operand_at_most_after
    = rest == 0
      || (rest == 1 && (*second == "-" || !second->starts_with ("-")))
      || (rest <= 2 && *second == "--");
  if (!operand_at_most_after || arg.empty ())
    return false;
  if (arg[0] == '+' ? !obsolete_level
                    : arg[0] != '-'
                          || (!obsolete_level && (arg == "-" || arg == "-c")))
    return false;

  // Sign, digits, at most one of b, c, l, at most one f: peel from the end.
  std::string body = arg.substr (1);
  bool const follow = body.ends_with ('f');
  if (follow)
    body.pop_back ();
  char unit = 'l';
  if (!body.empty () && strchr ("bcl", body.back ()) != nullptr)
    {
      unit = body.back ();
      body.pop_back ();
    }
  if (body.find_first_not_of ("0123456789") != body.npos)
    return false;

  unsigned __int128 count = body.empty () ? 10 : 0;
  for (char d : body)
    count = std::min<unsigned __int128> (count * 10 + (d - '0'),
                                         (unsigned __int128) UINTMAX_MAX + 1);
  if (unit == 'b')
    count *= 512;
  if (count > UINTMAX_MAX)
    o->exit_status = EXIT_FAILURE;
  o->n_units = count;
  o->from_start = arg[0] == '+';
  o->count_lines = unit == 'l';
  o->forever = follow;
  return true;
}

// The long options, as the option parser knows them.
enum long_kind { no_arg, required_arg, optional_arg };
static struct
{
  char const *name;
  long_kind kind;
  int id;  // the short option it stands for, or a code of its own
} const long_names[] = {
  { "bytes", required_arg, 'c' },
  { "follow", optional_arg, 'f' },
  { "lines", required_arg, 'n' },
  { "max-unchanged-stats", required_arg, 'M' },
  { "-disable-inotify", no_arg, 'D' },
  { "pid", required_arg, 'p' },
  { "-presume-input-pipe", no_arg, 'P' },
  { "quiet", no_arg, 'q' },
  { "retry", no_arg, 'r' },
  { "silent", no_arg, 'q' },
  { "sleep-interval", required_arg, 's' },
  { "verbose", no_arg, 'v' },
  { "help", no_arg, 'h' },
  { "version", no_arg, 'V' },
};

// The entry that NAME picks: exactly, or as the prefix of entries that
// all mean the same; -1 for none, -2 when ambiguous.
static int
long_entry (std::string_view name)
{
  int found = -1;
  bool ambiguous = false;
  for (size_t i = 0; i < std::size (long_names); i++)
    {
      std::string_view full = long_names[i].name;
      if (full == name)
        return i;
      if (!full.starts_with (name))
        continue;
      if (found == -1)
        found = i;
      else if (long_names[found].kind != long_names[i].kind
               || long_names[found].id != long_names[i].id)
        ambiguous = true;
    }
  return ambiguous ? -2 : found;
}

static bool
model_count (int option, std::string arg, outcome *o)
{
  o->count_lines = option == 'n';
  if (arg.starts_with ('+'))
    o->from_start = true;
  else if (arg.starts_with ('-'))
    arg.erase (0, 1);
  suffixed_reading r = read_suffixed (arg.c_str (), 10, "bkKmMGTPEZY0",
                                      UINTMAX_MAX);
  o->n_units = r.value;
  return r.err == LONGINT_OK;
}

static bool
model_seconds (std::string const &arg, outcome *o)
{
  static locale_t c_locale = newlocale (LC_ALL_MASK, "C", nullptr);
  char *end;
  errno = 0;
  double v = strtod_l (arg.c_str (), &end, c_locale);
  o->sleep = v;
  return end != arg.c_str () && *end == '\0' && !(v != 0 && errno == ERANGE)
         && v >= 0;
}

// Applies option ID with its argument ARG (null for none); false when
// the option ends the process, with the status in O.
static bool
model_option (int id, char const *arg, outcome *o)
{
  auto fail = [o] { o->exit_status = EXIT_FAILURE; return false; };
  switch (id)
    {
    case 'F':
      o->forever = o->retry = true;
      o->follow_mode = Follow_name;
      return true;
    case 'c': case 'n':
      return model_count (id, arg, o) || fail ();
    case 'f':
      o->forever = true;
      if (arg == nullptr || (*arg != '\0' && std::string_view ("descriptor").starts_with (arg)))
        o->follow_mode = Follow_descriptor;
      else if (*arg != '\0' && std::string_view ("name").starts_with (arg))
        o->follow_mode = Follow_name;
      else
        return fail ();
      return true;
    case 'r': o->retry = true; return true;
    case 'M':
      {
        suffixed_reading r = read_suffixed (arg, 10, "", UINTMAX_MAX);
        o->max_stats = r.value;
        return r.err == LONGINT_OK || fail ();
      }
    case 'p':
      {
        suffixed_reading r = read_suffixed (arg, 10, "", ULONG_MAX);
        o->pid = r.value;
        return (r.err == LONGINT_OK && r.value <= 2147483647) || fail ();
      }
    case 'P': o->presume_input_pipe = true; return true;
    case 'D': return true;  // accepted and ignored
    case 'q': o->headers = Header_mode::never; return true;
    case 'v': o->headers = Header_mode::always; return true;
    case 's': return model_seconds (arg, o) || fail ();
    case 'h': case 'V':
      o->exit_status = EXIT_SUCCESS;
      return false;
    default:  // a digit
      return fail ();
    }
}

// The options in ARGS from FIRST on, with the operands permuted behind
// them as the parser does, or, when OPERAND_ENDS_OPTIONS (POSIXLY_CORRECT
// is set), ending at the first operand.
static void
model_options (std::vector<std::string> const &args, size_t first,
               bool operand_ends_options, outcome *o)
{
  // An unknown or ambiguous option, or a missing or unexpected argument.
  auto usage_error = [o] { o->exit_status = EXIT_FAILURE; };
  for (size_t i = first; i < args.size (); i++)
    {
      std::string const &a = args[i];
      char const *next = i + 1 < args.size () ? args[i + 1].c_str () : nullptr;
      if (a == "--")
        {
          o->operands.insert (o->operands.end (), args.begin () + i + 1,
                              args.end ());
          break;
        }
      if ((a.size () < 2 || a[0] != '-') && operand_ends_options)
        {
          o->operands.insert (o->operands.end (), args.begin () + i,
                              args.end ());
          break;
        }
      if (a.size () < 2 || a[0] != '-')
        o->operands.push_back (a);
      else if (a[1] == '-')
        {
          size_t eq = a.find ('=', 2);
          int e = long_entry (std::string_view (a).substr (2, eq - 2));
          if (e < 0)
            return usage_error ();
          char const *arg = eq != a.npos ? a.c_str () + eq + 1 : nullptr;
          if (long_names[e].kind == no_arg && arg != nullptr)
            return usage_error ();
          if (long_names[e].kind == required_arg && arg == nullptr)
            {
              if (next == nullptr)
                return usage_error ();
              arg = next;
              i++;
            }
          if (!model_option (long_names[e].id, arg, o))
            return;
        }
      else
        for (size_t j = 1; j < a.size (); j++)
          {
            char c = a[j];
            if (c == '\0' || strchr ("cnfFqsv0123456789", c) == nullptr)
              return usage_error ();
            char const *arg = nullptr;
            if (strchr ("cns", c) != nullptr)
              {
                if (j + 1 < a.size ())
                  arg = a.c_str () + j + 1;
                else if (next != nullptr)
                  arg = args[++i].c_str ();
                else
                  return usage_error ();
              }
            if (!model_option (c, arg, o))
              return;
            if (arg != nullptr)
              break;
          }
    }
  if (!o->forever)
    o->retry = false;
}

static outcome
model (std::vector<std::string> const &args, bool obsolete_level,
       bool posixly_correct)
{
  outcome o;
  size_t first = 0;
  if (!args.empty ()
      && model_obsolete (args[0], args.size () - 1,
                         args.size () > 1 ? &args[1] : nullptr,
                         obsolete_level, &o))
    {
      if (o.exit_status)
        return o;
      first = 1;
    }
  model_options (args, first, posixly_correct, &o);
  return o;
}

// The real parser, from the settings' defaults.
static outcome
parse (std::vector<std::string> const &args)
{
  std::vector<std::string> words = args;
  words.insert (words.begin (), "rivu");
  std::vector<char *> argv;
  for (auto &w : words)
    argv.push_back (w.data ());
  argv.push_back (nullptr);

  settings = {};
  optind = 0;

  outcome o;
  int argc = words.size ();
  char **av = argv.data ();
  standard_streams saved = swap_standard_streams ({ null_stream (),
                                                    null_stream () });
  // The status with which main ends the run, if it does.
  switch (parse_command_line (&argc, &av))
    {
    case parse_run:
      o.operands.assign (av + optind, av + argc);
      break;
    case parse_help:
    case parse_version:
      o.exit_status = EXIT_SUCCESS;
      break;
    case parse_failed:
    case parse_failed_try_help:
      o.exit_status = EXIT_FAILURE;
      break;
    }
  swap_standard_streams (saved);

  o.n_units = settings.n_units;
  o.count_lines = settings.count_lines;
  o.from_start = settings.from_start;
  o.forever = settings.forever;
  o.follow_mode = settings.follow_mode;
  o.retry = settings.reopen_inaccessible_files;
  o.max_stats = settings.max_n_unchanged_stats_between_opens;
  o.pid = settings.pid;
  o.presume_input_pipe = settings.presume_input_pipe;
  o.headers = settings.header_mode;
  o.sleep = settings.sleep_interval;
  return o;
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
  auto const &level = levels[data[0] % N_LEVELS];
  if (level.value != nullptr)
    setenv ("_POSIX2_VERSION", level.value, 1);
  else
    unsetenv ("_POSIX2_VERSION");
  bool const posixly_correct = data[0] / N_LEVELS % 2 != 0;
  if (posixly_correct)
    setenv ("POSIXLY_CORRECT", "1", 1);
  else
    unsetenv ("POSIXLY_CORRECT");

  // The arguments, each ended by a null byte.
  std::string_view rest (reinterpret_cast<char const *> (data + 1), size - 1);
  std::vector<std::string> args;
  while (!rest.empty ())
    args.emplace_back (next_field (&rest));

  outcome const want = model (args, level.obsolete, posixly_correct);
  outcome const got = parse (args);
  if (!(got == want))
    {
      std::string shown;
      for (auto const &a : args)
        shown += " '" + a + "'";
      violation ("_POSIX2_VERSION=%s POSIXLY_CORRECT=%d rivu%s: exit %d"
                 " (expected %d), count"
                 " %ju (%ju), lines %d (%d), from start %d (%d), forever %d"
                 " (%d), mode %d (%d), retry %d (%d), operands %zu (%zu)",
                 level.value ? level.value : "(unset)", posixly_correct,
                 shown.c_str (),
                 got.exit_status.value_or (-1),
                 want.exit_status.value_or (-1), got.n_units, want.n_units,
                 got.count_lines, want.count_lines, got.from_start,
                 want.from_start, got.forever, want.forever, got.follow_mode,
                 want.follow_mode, got.retry, want.retry,
                 got.operands.size (), want.operands.size ());
    }
  return 0;
}
