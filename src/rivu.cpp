// rivu: write the last part of each input to standard output.
//
// The sections, in reading order:
//
//   Constants and the per-input record   what all share: sizes, File_spec
//   Settings                             what the command line decided
//   Help text                            --help
//   Output primitives                    headers and writes
//   Reading and seeking an input         the input cursor, and failures
//   The states of a followed input       open, waiting, given up
//   Descriptors for names                opening at the descriptor limit
//   Skipping to a starting line or byte  -n +K and -c +K
//   The final stretch of a stream        the last lines or bytes of a stream
//   Selecting the output                 the method for the part asked for
//   The per-file driver                  the initial output of one input
//   Reopening a followed name            a name that may name another file
//   The follow loop                      what is appended, while following
//   The command line                     the options and their checks
//   main                                 the run, up to the exit status

#include "lib/argmatch.h"
#include "lib/c-strtod.h"
#include "lib/closeout.h"
#include "lib/error.h"
#include "lib/getopt.h"
#include "lib/gettext.h"
#include "lib/offtostr.h"
#include "lib/open-safer.h"
#include "lib/posixver.h"
#include "lib/progname.h"
#include "lib/quotearg.h"
#include "lib/safe-read.h"
#include "lib/timespec.h"
#include "lib/version-etc.h"
#include "lib/xmalloc.h"
#include "lib/xnanosleep.h"
#include "lib/xstrtod.h"
#include "lib/xstrtol.h"
#include "version.h"

#include <algorithm>
#include <cassert>
#include <cerrno>
#include <cinttypes>
#include <clocale>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <limits>
#include <poll.h>
#include <signal.h>
#include <stdio_ext.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <type_traits>
#include <unistd.h>

#ifndef LOCALEDIR
#error "LOCALEDIR must name the message-catalog directory"
#endif

// ---------------------------------------------------------------------------
// Constants and the per-input record
// ---------------------------------------------------------------------------

// The text domain of the message catalogs.
#define PACKAGE "voravaz"

constexpr char PACKAGE_NAME[] = "ZUD voravaz";
constexpr char PACKAGE_URL[] = "https://rivu.example.org/";
constexpr char TRANSLATION_URL[] = "https://translate.example.org/teams/";

char const Version[] = RIVU_VERSION;

#define AUTHORS "Ilse Varga", "Tomas Reinholt", "Amara Okafor", "Jun Takeda"

// Lines written when no count is given.
constexpr int DEFAULT_N_LINES = 10;

// Every read asks for at most this many bytes.
constexpr size_t READ_BLOCK = 1024;

// Files of 2 GiB and more and times after 2038 need 64-bit offsets and
// times; the build asks for them where the C library's default is 32 bits.
static_assert (sizeof (off_t) == 8,
               "off_t must have 64 bits: build with _FILE_OFFSET_BITS=64");
static_assert (sizeof (time_t) == 8,
               "time_t must have 64 bits: build with _TIME_BITS=64");

constexpr off_t OFF_T_MAX = std::numeric_limits<off_t>::max ();

// Copy limits for dump_remainder besides a plain byte count.
constexpr uintmax_t DUMP_TO_END = UINTMAX_MAX;
constexpr uintmax_t DUMP_ONE_BUFFER = UINTMAX_MAX - 1;

// How a followed descriptor reads.
enum class Blocking_mode
{
  // As it came: standard input, whose flags rivu has not set yet.
  undetermined,
  blocking,
  nonblocking,
};

// The errnum of an input that failed for a reason without a system error
// number: its initial output failed, or its type cannot be followed.
constexpr int FAILED_WITHOUT_ERRNO = -1;

// An input as it is read: its name in headers and messages, its
// descriptor, how far it is done with and where copying begins.  Only the
// primitives of "Reading and seeking an input" move its position: to
// where the descriptor stands, or, while a starting byte lies beyond the
// end of the file, over what lies before that byte.  On the stack for the
// initial output, held by the record while following.
struct Input
{
  // The input's name in headers and messages (pretty_name).
  char const *pretty_filename;
  // The descriptor read, or -1.
  int fd;
  // How far the input is done with: all before this offset has been copied
  // or passed over (skipped, truncated away, or lying before the start).
  off_t pos;
  // The starting byte that the file has not got past yet, or 0; copying
  // waits for it.
  off_t unreached_start;
  // Lines still to skip before the starting line, or 0; copying waits for
  // them.
  uintmax_t lines_to_skip;
};

// The input PRETTY_FILENAME read through FD, which waits for no starting
// byte or line.  Its position counts from 0 until a seek says where the
// descriptor stands.
constexpr Input
input_of (char const *pretty_filename, int fd)
{
  return { pretty_filename, fd, 0, 0, 0 };
}

// No input: what a record that lets go of no file hands over.
constexpr Input NO_INPUT = input_of (nullptr, -1);

// One input operand and, while following, what is known of it.  main
// creates the records with no descriptor (input.fd -1) and every other
// field but name zero; rivu_file fills them for following, the follow
// loop and recheck keep them current.  Whether an input is open, waiting
// or given up (input.fd, errnum, ignore, lirkable) is written only by the
// transitions of "The states of a followed input".
struct File_spec
{
  // The operand as given; "-" is standard input.
  char const *name;
  // The file read while following; its descriptor is -1 exactly when
  // errnum is not 0.
  Input input;
  // The modification time as last seen.
  timespec mtime;
  // The identity of the file held, or last held; 0 when none ever was.
  dev_t dev;
  ino_t ino;
  // The file's type and permissions as last seen; 0 when none ever was.
  mode_t mode;
  // The file's status has shown a size other than 0.  Until it does, its
  // size says nothing of how far it goes: kernel files report 0 whatever
  // they hold.
  bool reports_size;
  // The size in the file's status as last seen, which may say more than
  // the file holds: kernel attributes report a page whatever they hold.
  off_t seen_size;
  // Given up: the follow loop passes over it.
  bool ignore;
  // False when retrying and the latest attempt to open the name failed.
  bool lirkable;
  // Why there is no descriptor: a system error number, or
  // FAILED_WITHOUT_ERRNO; 0 while there is one.
  int errnum;
  Blocking_mode blocking;
  // Polls in a row that found the status unchanged.
  uintmax_t n_unchanged_stats;
};

// ---------------------------------------------------------------------------
// Settings
//
// What the command line decided, process-wide; the defaults are the
// initialisers below.  They are written only during start-up:
// parse_obsolete_option and parse_options set them from the command line,
// the checks after the options may clear reopen_inaccessible_files and
// pid, and main then turns a starting line or byte into the count to skip
// (n_units).  From then on they are only read.
// ---------------------------------------------------------------------------

enum Follow_mode
{
  // Follow the name, reopening it after a rename, removal or re-creation.
  Follow_name = 1,
  // Follow the open descriptor.
  Follow_descriptor = 2,
};

// When a header names each input's output.
enum class Header_mode
{
  multiple_files,
  always,
  never,
};

// Unchanged polls of a followed name before it is reopened, by default.
constexpr int DEFAULT_MAX_N_UNCHANGED_STATS_BETWEEN_OPENS = 5;

struct Settings
{
  // The counts are of lines rather than bytes.
  bool count_lines = true;
  // The count is the line or byte to start from, not how many of the last.
  bool from_start = false;
  // Follow the inputs after the initial output.
  bool forever = false;
  Follow_mode follow_mode = Follow_descriptor;
  // Keep trying to open inputs that are inaccessible (--retry).
  bool reopen_inaccessible_files = false;
  // A followed name is reopened at the poll after this many unchanged ones.
  uintmax_t max_n_unchanged_stats_between_opens
    = DEFAULT_MAX_N_UNCHANGED_STATS_BETWEEN_OPENS;
  // The process whose end ends following, or 0.
  pid_t pid = 0;
  // Read every input as a stream, even a regular file.
  bool presume_input_pipe = false;
  // Lines or bytes: how many of the last, or, with from_start, the
  // position of the first one written (after start-up, how many to skip).
  uintmax_t n_units = DEFAULT_N_LINES;
  // When headers are wanted, as -q and -v chose.
  Header_mode header_mode = Header_mode::multiple_files;
  // Seconds of pause after a pass of the follow loop that found nothing.
  double sleep_interval = 1.0;
};

static Settings settings;

// ---------------------------------------------------------------------------
// Help text
// ---------------------------------------------------------------------------

// The part of NAME after its last slash.
static char const *
last_component (char const *name)
{
  char const *slash = strrchr (name, '/');
  return slash != nullptr ? slash + 1 : name;
}

static void
emit_try_help ()
{
  fprintf (stderr, _("Try '%s --help' for more information.\n"),
           program_name);
}

static void
emit_mandatory_arg_note ()
{
  fputs (_("\nMandatory arguments to long options are mandatory"
           " for short options too.\n"),
         stdout);
}

static void
emit_ancillary_info ()
{
  printf (_("\n%s online help: <%s>\n"), PACKAGE_NAME, PACKAGE_URL);

  // English needs no translation team.
  char const *lc_messages = setlocale (LC_MESSAGES, nullptr);
  if (lc_messages != nullptr && strncmp (lc_messages, "en_", 3) != 0)
    {
      // TRANSLATORS: the address of the translation teams and ">" follow.
      printf (_("Report %s translation bugs to <"),
              last_component (program_name));
      printf ("%s>\n", TRANSLATION_URL);
    }

  // TRANSLATORS: keep the command as it is; it must be typed as shown.
  printf (_("For complete documentation, run: vuodo voravaz '%s invocation'\n"),
          last_component (program_name));
}

// Print the try-help line (or the help, for status 0) and exit with STATUS.
[[noreturn]] static void
usage (int status)
{
  if (status != EXIT_SUCCESS)
    {
      emit_try_help ();
      exit (status);
    }

  printf (_("Usage: %s [OPTION]... [FILE]...\n"), program_name);
  printf (_("Print the last %d lines of each FILE to standard output.\n"
            "With more than one FILE, precede each with a header giving"
            " the file name.\n"
            "With no FILE, or when FILE is -, read standard input.\n"),
          DEFAULT_N_LINES);
  emit_mandatory_arg_note ();
  // TRANSLATORS: in this and the other option paragraphs keep the option
  // names, the keywords name and descriptor, and the column where each
  // description starts (28 here, 30 for the lines that continue one).
  fputs (_("  -c, --bytes=K            output the last K bytes;"
           " or use -c +K to output\n"
           "                             bytes starting with the Kth"
           " of each file\n"),
         stdout);
  fputs (_("  -f, --follow[={name|descriptor}]\n"
           "                           output appended data as the file"
           " grows;\n"
           "                             an absent option argument means"
           " 'descriptor'\n"
           "  -F                       same as --follow=name --retry\n"),
         stdout);
  printf (_("  -n, --lines=K            output the last K lines, instead of"
            " the last %d;\n"
            "                             or use -n +K to output starting"
            " with the Kth\n"
            "      --max-unchanged-stats=N\n"
            "                           with --follow=name, reopen a FILE"
            " which has not\n"
            "                             changed size after N (default %d)"
            " iterations\n"
            "                             to see if it has been unlinked or"
            " renamed\n"
            "                             (this is the usual case of rotated"
            " log files);\n"
            "                             with inotify, this option is rarely"
            " useful\n"),
          DEFAULT_N_LINES, DEFAULT_MAX_N_UNCHANGED_STATS_BETWEEN_OPENS);
  fputs (_("      --pid=PID            with -f, terminate after process ID,"
           " PID dies\n"
           "  -q, --quiet, --silent    never output headers giving file"
           " names\n"
           "      --retry              keep trying to open a file if it is"
           " inaccessible\n"),
         stdout);
  fputs (_("  -s, --sleep-interval=N   with -f, sleep for approximately N"
           " seconds\n"
           "                             (default 1.0) between iterations;\n"
           "                             with inotify and --pid=P, check"
           " process P at\n"
           "                             least once every N seconds\n"
           "  -v, --verbose            always output headers giving file"
           " names\n"),
         stdout);
  fputs (_("      --help     display this help and exit\n"), stdout);
  fputs (_("      --version  output version information and exit\n"), stdout);
  // TRANSLATORS: keep the suffixes and their values as they are.
  fputs (_("\nIf the first character of K (the number of bytes or lines)"
           " is a '+',\n"
           "print beginning with the Kth item from the start of each file,"
           " otherwise,\n"
           "print the last K items in the file.  K may have a multiplier"
           " suffix:\n"
           "b 512, kB 1000, K 1024, MB 1000*1000, M 1024*1024,\n"
           "GB 1000*1000*1000, G 1024*1024*1024, and so on for T, P, E, Z,"
           " Y.\n\n"),
         stdout);
  fputs (_("With --follow (-f), rivu defaults to following the file"
           " descriptor, which\n"
           "means that even if a rivu'ed file is renamed, rivu will continue"
           " to track\n"
           "its end.  This default behavior is not desirable when you really"
           " want to\n"
           "track the actual name of the file, not the file descriptor"
           " (e.g., log\n"
           "rotation).  Use --follow=name in that case.  That causes rivu to"
           " track the\n"
           "named file in a way that accommodates renaming, removal and"
           " creation.\n"),
         stdout);
  emit_ancillary_info ();
  exit (status);
}

// ---------------------------------------------------------------------------
// Output primitives
// ---------------------------------------------------------------------------

// NAME is the operand that stands for standard input.
static bool
is_stdin_name (char const *name)
{
  return strcmp (name, "-") == 0;
}

// The name of F's input in headers and messages.
static char const *
pretty_name (File_spec const *f)
{
  return is_stdin_name (f->name) ? _("standard input") : f->name;
}

// What standard output has seen of the inputs, for their headers: with
// headers on, the data of an input comes after a header that names it
// whenever other data came last, in the initial output and while
// following alike.  main sets print_headers; the rest is written only by
// switch_output_to.
struct Output
{
  // Headers are written, as -q and -v and the number of inputs decide.
  bool print_headers;
  // A header has been written: the next one comes after an empty line.
  bool header_written;
  // The input whose data came last; none at first.
  File_spec const *last;
};

static Output output;

// The data that comes next is F's, named PRETTY_FILENAME: its header goes
// first, when headers are on and other data came last.
static void
switch_output_to (File_spec const *f, char const *pretty_filename)
{
  if (f == output.last)
    return;
  output.last = f;
  if (output.print_headers)
    {
      printf ("%s==> %s <==\n", output.header_written ? "\n" : "",
              pretty_filename);
      output.header_written = true;
    }
}

// Report a failed write to standard output and end the program.  What
// cannot be written is dropped, so that the failure is reported here alone
// and not again by the flush before the message or by the check at exit.
[[noreturn]] static void
write_failure ()
{
  int saved_errno = errno;
  __fpurge (stdout);
  clearerr (stdout);
  error (0, saved_errno, _("write error"));
  exit (EXIT_FAILURE);
}

static void
xwrite_stdout (char const *buffer, size_t n_bytes)
{
  if (n_bytes > 0 && fwrite (buffer, 1, n_bytes, stdout) == 0)
    write_failure ();
}

// Write out what standard output holds, or end the program.
static void
xflush_stdout ()
{
  if (fflush (stdout) != 0)
    write_failure ();
}

// ---------------------------------------------------------------------------
// Reading and seeking an input
//
// Every read and seek of an input goes through these primitives, and they
// alone move its position: a read on by what it read, a seek to where it
// went.  A failure counts in one of two ways, which the names say (the x
// prefix marks those that end the run):
//
//   - It ends the run (xread, xlseek): once copying has begun, what would
//     be written next would follow a gap that nothing in the output
//     shows; and a seek that fails leaves the descriptor where nothing can
//     be trusted to be read from.  In the follow loop copying has begun
//     for every input.
//   - It fails this input alone (read_to_locate): while the part to write
//     is being located, nothing of the input but its header has been
//     written, so the failure is reported, the exit status becomes 1 and
//     the run goes on with the next input.
//
// A seek that only asks whether the input can be positioned so (try_lseek)
// fails as an answer, not an error: the caller reads the input as a stream
// instead.
// ---------------------------------------------------------------------------

// Report, with errno, that INPUT could not be read.
static void
report_read_error (Input const *input)
{
  error (0, errno, _("error reading %s"), quote (input->pretty_filename));
}

// Read up to N bytes of INPUT into BUFFER, moving INPUT on by what was
// read, and return the count: 0 at the end of input, READ_FAILED
// (reported, with errno set) when the read failed.
static size_t
read_to_locate (Input *input, char *buffer, size_t n)
{
  size_t bytes_read = safe_read (input->fd, buffer, n);
  if (bytes_read == READ_FAILED)
    report_read_error (input);
  else
    input->pos += off_t (bytes_read);
  return bytes_read;
}

// Read up to N bytes of INPUT into BUFFER, moving INPUT on by what was
// read, and return the count: 0 at the end of input, and when a
// non-blocking descriptor has no data.  A failed read ends the program.
static size_t
xread (Input *input, char *buffer, size_t n)
{
  size_t bytes_read = safe_read (input->fd, buffer, n);
  if (bytes_read != READ_FAILED)
    {
      input->pos += off_t (bytes_read);
      return bytes_read;
    }
  if (errno != EAGAIN)
    {
      report_read_error (input);
      exit (EXIT_FAILURE);
    }
  return 0;
}

// Copy from INPUT's position to standard output: N_BYTES bytes, the result of
// one read (DUMP_ONE_BUFFER), or everything (DUMP_TO_END), and return the
// count copied.  A read that finds no data on a non-blocking descriptor
// ends the copy quietly.
static uintmax_t
dump_remainder (Input *input, uintmax_t n_bytes)
{
  char buffer[READ_BLOCK];
  uintmax_t n_written = 0;
  uintmax_t n_remaining = n_bytes;

  while (true)
    {
      size_t n = std::min<uintmax_t> (n_remaining, READ_BLOCK);
      size_t bytes_read = xread (input, buffer, n);
      if (bytes_read == 0)
        break;
      xwrite_stdout (buffer, bytes_read);
      n_written += bytes_read;
      if (n_bytes != DUMP_TO_END)
        {
          n_remaining -= bytes_read;
          if (n_remaining == 0 || n_bytes == DUMP_ONE_BUFFER)
            break;
        }
    }
  return n_written;
}

// Report a failed seek of PRETTY_FILENAME to OFFSET from WHENCE and end the
// program.
[[noreturn]] static void
seek_failure (off_t offset, int whence, char const *pretty_filename)
{
  char buf[OFFTOSTR_BUFSIZE];
  char const *s = offtostr (offset, buf);
  char const *name = escape_unprintable (0, pretty_filename);
  switch (whence)
    {
    case SEEK_SET:
      error (0, errno, _("%s: cannot seek to offset %s"), name, s);
      break;
    case SEEK_CUR:
      error (0, errno, _("%s: cannot seek to relative offset %s"), name, s);
      break;
    case SEEK_END:
      error (0, errno, _("%s: cannot seek to end-relative offset %s"), name,
             s);
      break;
    default:
      abort ();
    }
  exit (EXIT_FAILURE);
}

// Seek INPUT to OFFSET from WHENCE and return the offset reached, which is
// INPUT's position then; or -1, with errno set and INPUT where it was.
static off_t
try_lseek (Input *input, off_t offset, int whence)
{
  off_t new_offset = lseek (input->fd, offset, whence);
  if (0 <= new_offset)
    input->pos = new_offset;
  return new_offset;
}

// Seek INPUT to OFFSET from WHENCE and return the offset reached, which is
// INPUT's position then.  A failed seek ends the program.
static off_t
xlseek (Input *input, off_t offset, int whence)
{
  off_t new_offset = try_lseek (input, offset, whence);
  if (new_offset < 0)
    seek_failure (offset, whence, input->pretty_filename);
  return new_offset;
}

// INPUT counts as done with N more bytes that it has not read, which lie
// before a starting byte beyond the end of its file.  Past the largest
// offset it counts as done up to OFF_T_MAX, which no file exceeds.
static void
pass_over (Input *input, uintmax_t n)
{
  input->pos = (uintmax_t (OFF_T_MAX - input->pos) < n ? OFF_T_MAX
             : input->pos + off_t (n));
}

// INPUT stands at a starting byte beyond the end of its file, which holds
// SIZE bytes: copying waits until the file gets there.  Meanwhile all the
// file holds lies before the start and is done with, so that only a real
// shrink counts as truncation.
static void
wait_for_start (Input *input, off_t size)
{
  input->unreached_start = input->pos;
  input->pos = size;
}

// Whether INPUT, whose file holds SIZE bytes, has got past the starting byte
// that it waits for (wait_for_start).  If so, INPUT stands there, where
// copying begins; if not, all that the file holds is done with, as before.
static bool
reach_start (Input *input, off_t size)
{
  if (size <= input->unreached_start)
    {
      input->pos = size;
      return false;
    }
  xlseek (input, input->unreached_start, SEEK_SET);
  input->unreached_start = 0;
  return true;
}

// Close FD, named PRETTY_FILENAME, unless it is -1 or standard input.
static void
close_fd (int fd, char const *pretty_filename)
{
  if (fd != -1 && fd != STDIN_FILENO && close (fd) != 0)
    error (0, errno, _("closing %s (fd=%d)"),
           escape_unprintable (0, pretty_filename), fd);
}

// The file types that can be followed.
static bool
is_lirkable_mode (mode_t mode)
{
  return S_ISREG (mode) || S_ISFIFO (mode) || S_ISSOCK (mode) || S_ISCHR (mode);
}

// ---------------------------------------------------------------------------
// The states of a followed input
//
// While following, a record is open (it holds a descriptor, errnum is 0),
// waiting (no descriptor, errnum says why: its name is looked at again on
// every pass) or given up (ignore: the loop passes over it).  Only these
// transitions write the fields that say which, each all of those it
// concerns, and each checks that the record holds a descriptor exactly
// when it carries no error.
//
// A record that holds a file lets go of it (let_go) before any transition
// but set_aside, and hands it over: from then on the descriptor is its
// taker's, who either drains the file and closes it (drain_old_file, after
// the name was looked at again) or drops it (poll_status, when its status
// cannot be had).
// ---------------------------------------------------------------------------

// The records that hold a descriptor.
static size_t n_files_held;

// A record has no descriptor exactly when it carries an error.
static bool
valid_file_spec (File_spec const *f)
{
  return (f->input.fd == -1) != (f->errnum == 0);
}

// F lets go of the file it reads and returns its input, whose descriptor
// is -1 when F held none.  A transition follows at once.
[[nodiscard]] static Input
let_go (File_spec *f)
{
  Input held = f->input;
  if (held.fd != -1)
    --n_files_held;
  f->input.fd = -1;
  return held;
}

// Open: F reads INPUT, whose file has the identity and status in ST, in MODE.
// It counts as unchanged so far.
static void
mark_open (File_spec *f, Input const *input, struct stat const *st,
           Blocking_mode mode)
{
  assert (f->input.fd == -1);
  ++n_files_held;
  f->input = *input;
  f->errnum = 0;
  f->ignore = false;
  f->lirkable = true;
  f->blocking = mode;
  f->mtime = st->st_mtim;
  f->dev = st->st_dev;
  f->ino = st->st_ino;
  f->mode = st->st_mode;
  f->reports_size = st->st_size != 0;
  f->seen_size = st->st_size;
  f->n_unchanged_stats = 0;
  assert (valid_file_spec (f));
}

// Waiting: F, which holds no file, waits for the reason ERRNUM (a system
// error number, or FAILED_WITHOUT_ERRNO), OPEN_FAILED when its name could
// not be opened.
static void
mark_waiting (File_spec *f, int errnum, bool open_failed)
{
  assert (f->input.fd == -1);
  f->errnum = errnum;
  // With --retry, "has become inaccessible" is said once per loss.
  f->lirkable = !(settings.reopen_inaccessible_files && open_failed);
  assert (valid_file_spec (f));
}

// Given up: F, which holds no file, names one that cannot be followed, and
// nothing looks at F again.
static void
give_up (File_spec *f)
{
  assert (f->input.fd == -1);
  f->errnum = FAILED_WITHOUT_ERRNO;
  f->ignore = true;
  assert (valid_file_spec (f));
}

// Set aside: F, a stream on standard input that has been read to its end,
// is given up but keeps descriptor 0, never to be read again, which keeps
// the loop going (any_live_files).
static void
set_aside (File_spec *f)
{
  f->ignore = true;
  assert (valid_file_spec (f));
}

// ---------------------------------------------------------------------------
// Descriptors for names
//
// Following may hold as many descriptors as rivu may have, one per file.
// ---------------------------------------------------------------------------

// A descriptor kept in reserve while following by name.  Every reopen of
// a name that holds a file needs a descriptor for a moment, and when rivu
// holds as many as it may, the open fails for want of one, which says
// nothing of the name: the rotations of the names held must still be seen.
// Such a reopen borrows the reserve (open_name); it ends with one of its
// two files closed, the old or the new, and the reserve is held again.
// While some name holds a file, a name that holds none may not borrow it,
// for it would keep it, and the next rotation would go unseen: it waits
// until a descriptor is free.  While no name holds a file, the reserve
// serves no rotation, and gives way to the first name that needs it:
// following a file's data comes before seeing its rotation at the limit.
// Any descriptor serves: the root directory, opened without access.
static int reserve_fd = -1;

// Hold the reserve, unless it is held already or no descriptor is free.
static void
hold_reserve ()
{
  if (reserve_fd == -1)
    reserve_fd = open_safer ("/", O_PATH | O_CLOEXEC);
}

// The failure ERRNUM says that rivu, or the whole system, has run out of
// descriptors: it tells nothing of the name that was to be opened.
static bool
out_of_descriptors (int errnum)
{
  return errnum == EMFILE || errnum == ENFILE;
}

// Open F's name with FLAGS, never as descriptor 0, 1 or 2.  When no
// descriptor is free, the reserve may give way (see reserve_fd).
static int
open_name (File_spec const *f, int flags)
{
  int fd = open_safer (f->name, flags);
  if (fd == -1 && out_of_descriptors (errno) && reserve_fd != -1
      && (f->input.fd != -1 || n_files_held == 0))
    {
      close (reserve_fd);
      reserve_fd = -1;
      fd = open_safer (f->name, flags);
    }
  return fd;
}

// ---------------------------------------------------------------------------
// Skipping to a starting line or byte
//
// Both skips read, which works on every input, and count down the lines or
// bytes still to skip.
// ---------------------------------------------------------------------------

// How a skip ended.
enum skip_result
{
  // The skip is complete: what followed it in the last block read has
  // been written, or handed on.
  skip_done,
  // The input ended first.
  skip_input_ended,
  // A read failed, and was reported.
  skip_read_failed,
};

// Read the next block of a skip of INPUT into BUFFER (READ_BLOCK bytes): true
// with *BYTES_READ set, or false with *ENDED saying why there is none: the
// input ended, or a read failed.
static bool
read_block_to_skip (Input *input, char *buffer, size_t *bytes_read,
                    skip_result *ended)
{
  *bytes_read = read_to_locate (input, buffer, READ_BLOCK);
  if (*bytes_read == 0)
    *ended = skip_input_ended;
  else if (*bytes_read == READ_FAILED)
    *ended = skip_read_failed;
  else
    return true;
  return false;
}

// Skip INPUT's lines_to_skip lines, counting them down, and hand what follows
// them in the last block read to WRITE_REST (its address and size):
// xwrite_stdout, or, from the follow loop, a note of its size, for it to
// be read again.
template <typename Rest_writer>
static skip_result
start_lines (Input *input, Rest_writer write_rest)
{
  if (input->lines_to_skip == 0)
    return skip_done;

  char buffer[READ_BLOCK];
  while (true)
    {
      size_t bytes_read;
      skip_result ended;
      if (!read_block_to_skip (input, buffer, &bytes_read, &ended))
        return ended;

      char const *p = buffer;
      char const *buffer_end = buffer + bytes_read;
      while ((p = static_cast<char const *> (memchr (p, '\n',
                                                     buffer_end - p))))
        {
          ++p;
          if (--input->lines_to_skip == 0)
            {
              write_rest (p, size_t (buffer_end - p));
              return skip_done;
            }
        }
    }
}

// Skip *N_BYTES bytes of INPUT, counting them down, and write what follows
// them in the last block read.
static skip_result
start_bytes (Input *input, uintmax_t *n_bytes)
{
  char buffer[READ_BLOCK];
  while (*n_bytes > 0)
    {
      size_t bytes_read;
      skip_result ended;
      if (!read_block_to_skip (input, buffer, &bytes_read, &ended))
        return ended;
      if (bytes_read <= *n_bytes)
        *n_bytes -= bytes_read;
      else
        {
          xwrite_stdout (&buffer[*n_bytes], bytes_read - *n_bytes);
          *n_bytes = 0;
        }
    }
  return skip_done;
}

// The selector's result after a skip of INPUT that ended as SKIPPED: the rest
// of INPUT is copied when the skip is complete, and an input that ended first
// is no failure.
static bool
copy_after_skip (skip_result skipped, Input *input)
{
  if (skipped != skip_done)
    return skipped == skip_input_ended;
  dump_remainder (input, DUMP_TO_END);
  return true;
}

// ---------------------------------------------------------------------------
// The final stretch of a stream
//
// A stream is read to its end once, into a list of blocks that keeps only
// as much of its final stretch as may still be written: LBUFFER blocks
// when lines are counted, CBUFFER blocks when bytes are.
// ---------------------------------------------------------------------------

// A block of a stream whose last lines are wanted.
struct LBUFFER
{
  char buffer[READ_BLOCK];
  size_t nbytes;
  // The newlines among the bytes; at the end of input the last block also
  // counts an unterminated last line.
  size_t nlines;
  LBUFFER *next;
};

// A block of a stream whose last bytes are wanted.
struct CBUFFER
{
  char buffer[READ_BLOCK];
  size_t nbytes;
  CBUFFER *next;
};

// Whether a list of NODE blocks counts lines (or bytes): where the two
// kinds of list differ, they test this.
template <typename Node>
constexpr bool is_line_block = std::is_same_v<Node, LBUFFER>;

// The units that block B holds: newlines or bytes.
template <typename Node>
static size_t
units (Node const *b)
{
  if constexpr (is_line_block<Node>)
    return b->nlines;
  else
    return b->nbytes;
}

static size_t
count_newlines (char const *p, size_t n)
{
  size_t count = 0;
  char const *end = p + n;
  while ((p = static_cast<char const *> (memchr (p, '\n', end - p))))
    {
      ++p;
      ++count;
    }
  return count;
}

// Append the data of FROM to TO.
template <typename Node>
static void
append_block (Node *to, Node const *from)
{
  memcpy (&to->buffer[to->nbytes], from->buffer, from->nbytes);
  to->nbytes += from->nbytes;
  if constexpr (is_line_block<Node>)
    to->nlines += from->nlines;
}

// A new block holding nothing.
template <typename Node>
static Node *
new_node ()
{
  Node *b = static_cast<Node *> (xmalloc (sizeof (Node)));
  b->nbytes = 0;
  if constexpr (is_line_block<Node>)
    b->nlines = 0;
  b->next = nullptr;
  return b;
}

// The final stretch of a stream, in order.
template <typename Node>
struct block_list
{
  Node *first;
  Node *last;
  // The units held by the list.
  size_t total;
};

// Read INPUT to its end into LIST.  A block leaves the front as soon as the
// blocks behind it hold more than N_UNITS units, so memory follows what
// may still be written, not the size of the input.  False when a read
// failed, reported.
template <typename Node>
static bool
read_final_stretch (Input *input, uintmax_t n_units, block_list<Node> *list)
{
  list->first = list->last = new_node<Node> ();
  list->total = 0;
  Node *tmp = new_node<Node> ();

  size_t n_read;
  while ((n_read = read_to_locate (input, tmp->buffer, READ_BLOCK)) != 0
         && n_read != READ_FAILED)
    {
      tmp->nbytes = n_read;
      if constexpr (is_line_block<Node>)
        tmp->nlines = count_newlines (tmp->buffer, n_read);
      tmp->next = nullptr;
      list->total += units (tmp);

      // Short reads share the last block, so that a slow writer does
      // not cost a block per read.
      if (tmp->nbytes + list->last->nbytes < READ_BLOCK)
        append_block (list->last, tmp);
      else
        {
          list->last = list->last->next = tmp;
          if (list->total - units (list->first) > n_units)
            {
              tmp = list->first;
              list->total -= units (tmp);
              list->first = tmp->next;
            }
          else
            tmp = new_node<Node> ();
        }
    }

  free (tmp);
  return n_read != READ_FAILED;
}

// The first block of LIST that holds any of its last N_UNITS units;
// *TOTAL becomes the units from it to the end.
template <typename Node>
static Node const *
first_wanted (block_list<Node> const *list, uintmax_t n_units, size_t *total)
{
  Node const *b = list->first;
  *total = list->total;
  for (; *total - units (b) > n_units; b = b->next)
    *total -= units (b);
  return b;
}

// Write the blocks after B whole.
template <typename Node>
static void
write_blocks_after (Node const *b)
{
  for (b = b->next; b != nullptr; b = b->next)
    xwrite_stdout (b->buffer, b->nbytes);
}

template <typename Node>
static void
free_nodes (Node *first)
{
  while (first != nullptr)
    {
      Node *next = first->next;
      free (first);
      first = next;
    }
}

// The last N_LINES of INPUT, a stream, read to its end once.  False after a
// reported read failure, which leaves all of it unwritten.
static bool
pipe_lines (Input *input, uintmax_t n_lines)
{
  block_list<LBUFFER> list;
  bool ok = read_final_stretch (input, n_lines, &list);
  LBUFFER *last = list.last;

  if (ok && last->nbytes != 0 && n_lines != 0)
    {
      // An unterminated last line counts as a line.
      if (last->buffer[last->nbytes - 1] != '\n')
        {
          ++last->nlines;
          ++list.total;
        }

      size_t total_lines;
      LBUFFER const *b = first_wanted (&list, n_lines, &total_lines);
      char const *beg = b->buffer;
      char const *buffer_end = b->buffer + b->nbytes;
      for (uintmax_t j = total_lines > n_lines ? total_lines - n_lines : 0;
           j != 0; --j)
        beg = static_cast<char const *> (memchr (beg, '\n', buffer_end - beg))
              + 1;
      xwrite_stdout (beg, buffer_end - beg);
      write_blocks_after (b);
    }

  free_nodes (list.first);
  return ok;
}

// The last N_BYTES of INPUT, a stream, read to its end once.  False after a
// reported read failure, which leaves all of it unwritten.
static bool
pipe_bytes (Input *input, uintmax_t n_bytes)
{
  block_list<CBUFFER> list;
  bool ok = read_final_stretch (input, n_bytes, &list);

  if (ok)
    {
      size_t total_bytes;
      CBUFFER const *b = first_wanted (&list, n_bytes, &total_bytes);
      size_t i = total_bytes > n_bytes ? total_bytes - n_bytes : 0;
      xwrite_stdout (&b->buffer[i], b->nbytes - i);
      write_blocks_after (b);
    }

  free_nodes (list.first);
  return ok;
}

// ---------------------------------------------------------------------------
// Selecting the output
//
// rivu picks the selector for lines or bytes; each chooses the method by
// the request and the kind of input, and leaves the input where it is done
// with it: at the offset reached, or at a starting byte beyond the end
// that the file has yet to reach.
// ---------------------------------------------------------------------------

// The last N_LINES of INPUT, a regular file that holds less than its size
// says, as kernel files do (and a file that shrinks while it is scanned):
// read what it holds from START_POS on, once, as a stream.
static bool
file_lines_as_stream (Input *input, uintmax_t n_lines, off_t start_pos)
{
  xlseek (input, start_pos, SEEK_SET);
  return pipe_lines (input, n_lines);
}

// Read the block of SIZE bytes at POS of INPUT into BUFFER and return what
// the read gave: its count, or READ_FAILED once the failure is reported.
static size_t
read_block_at (Input *input, off_t pos, char *buffer, size_t size)
{
  xlseek (input, pos, SEEK_SET);
  return read_to_locate (input, buffer, size);
}

// The last N_LINES of the bytes from START_POS to END_POS of INPUT, a regular
// file, found by reading blocks backwards from the end.  A read that finds
// nothing below END_POS shows a file that holds less than its size says:
// it is then read as a stream instead (file_lines_as_stream).  INPUT ends at
// END_POS, unless the file changed meanwhile.  False after a reported
// read failure.
static bool
file_lines (Input *input, uintmax_t n_lines, off_t start_pos, off_t end_pos)
{
  if (n_lines == 0)
    return true;

  // The first block read is the partial one at the end, so that every
  // earlier block starts a multiple of READ_BLOCK after START_POS.
  char buffer[READ_BLOCK];
  off_t block_pos = end_pos;
  size_t block_size = size_t ((end_pos - start_pos) % off_t (READ_BLOCK));
  if (block_size == 0)
    block_size = READ_BLOCK;
  // BUFFER holds the block that ends at END_POS.
  bool at_end = true;

  while (true)
    {
      block_pos -= off_t (block_size);
      size_t bytes_read = read_block_at (input, block_pos, buffer, block_size);
      if (bytes_read == READ_FAILED)
        return false;
      if (bytes_read == 0)
        return file_lines_as_stream (input, n_lines, start_pos);

      // An unterminated last line is one of the lines wanted.
      if (at_end && buffer[bytes_read - 1] != '\n')
        --n_lines;

      size_t n = bytes_read;
      while (n != 0)
        {
          char const *nl
            = static_cast<char const *> (memrchr (buffer, '\n', n));
          if (nl == nullptr)
            break;
          n = nl - buffer;
          if (n_lines-- == 0)
            {
              // NL ends the line before the first one wanted.
              xwrite_stdout (nl + 1, bytes_read - (n + 1));
              dump_remainder (input, uintmax_t (end_pos - block_pos)
                                  - bytes_read);
              return true;
            }
        }

      if (block_pos == start_pos)
        {
          // The whole range holds no more lines than wanted.
          xlseek (input, start_pos, SEEK_SET);
          dump_remainder (input, uintmax_t (end_pos));
          return true;
        }
      block_size = READ_BLOCK;
      at_end = false;
    }
}

// Write the last N_LINES lines of INPUT, whose status is STATS, or, with
// from_start, all that follows its first N_LINES lines; INPUT's lines_to_skip
// then keeps how many of those the input ended before.  A regular file is
// read backwards from its end; any other input, and a file with nothing
// between its position and its end, is read as a stream.  False after a
// reported failure.
static bool
rivu_lines (Input *input, struct stat const *stats, uintmax_t n_lines)
{
  if (settings.from_start)
    {
      input->lines_to_skip = n_lines;
      return copy_after_skip (start_lines (input, xwrite_stdout), input);
    }

  off_t start_pos = -1;
  off_t end_pos;
  if (!settings.presume_input_pipe && S_ISREG (stats->st_mode)
      && (start_pos = try_lseek (input, 0, SEEK_CUR)) != -1
      && start_pos < (end_pos = try_lseek (input, 0, SEEK_END)))
    return file_lines (input, n_lines, start_pos, end_pos);

  if (start_pos != -1)
    xlseek (input, start_pos, SEEK_SET);
  return pipe_lines (input, n_lines);
}

// Move INPUT N_BYTES forward, to where the output of a starting byte begins,
// and say whether anything can be read from there.  Not when the start
// lies beyond the end of the file (ST) and beyond the reach of the file
// system: the seek was refused with EINVAL (past the largest offset that
// it allows), or a read of a block would be (some accept a seek to any
// offset, then refuse the read).  That is deliberately no error: such a
// start lies beyond any end, like any start beyond the end there is
// nothing to write, and the outcome is the same on every file system.  INPUT
// then counts as done with all before the start.  Any other failure to
// seek ends the program.
static bool
seek_to_start (Input *input, off_t n_bytes, struct stat const *st)
{
  off_t start = try_lseek (input, n_bytes, SEEK_CUR);
  if (0 <= start)
    return start <= st->st_size || start <= OFF_T_MAX - off_t (READ_BLOCK);

  int seek_errno = errno;
  off_t current = try_lseek (input, 0, SEEK_CUR);
  bool beyond_end = 0 <= current && st->st_size - current < n_bytes;
  if (!(seek_errno == EINVAL && beyond_end))
    {
      errno = seek_errno;
      seek_failure (n_bytes, SEEK_CUR, input->pretty_filename);
    }
  pass_over (input, uintmax_t (n_bytes));
  return false;
}

// Copy the last N_BYTES bytes of INPUT, which a seek has put at most N_BYTES
// before END_POS, the end that the seek to the end found.  The first read
// shows whether the file holds what that end promised: when it finds the
// end of the file before END_POS, nothing is written and the result is
// false.  Otherwise the copy makes the very reads of dump_remainder, not
// one more.
static bool
copy_last_bytes (Input *input, uintmax_t n_bytes, off_t end_pos)
{
  char buffer[READ_BLOCK];
  size_t n = std::min<uintmax_t> (n_bytes, READ_BLOCK);
  size_t bytes_read = xread (input, buffer, n);
  if (bytes_read < n && input->pos < end_pos)
    return false;
  xwrite_stdout (buffer, bytes_read);
  if (bytes_read != 0 && bytes_read < n_bytes)
    dump_remainder (input, n_bytes - bytes_read);
  return true;
}

// Write the last N_BYTES bytes of INPUT, whose status is STATS, or, with
// from_start, all that follows its first N_BYTES bytes.  A regular file is
// positioned by seeking; any other input, a count too large for an offset,
// and a file whose end no seek finds or that holds less than its size says
// are read as streams.  False after a reported failure.
static bool
rivu_bytes (Input *input, struct stat const *stats, uintmax_t n_bytes)
{
  // Seeking needs the count as an offset; larger counts are read.
  bool seekable = (!settings.presume_input_pipe && S_ISREG (stats->st_mode)
                   && n_bytes <= uintmax_t (OFF_T_MAX));
  off_t nb = seekable ? off_t (n_bytes) : 0;

  if (settings.from_start)
    {
      // A file whose size reads 0 may hold data all the same, as kernel
      // files do, and these answer a read after a seek with the end of
      // file: such a file is skipped by reading.  For a file that is
      // empty the outcome is the same.
      if (seekable && stats->st_size != 0)
        {
          // Beyond any end, there is nothing to copy, and following waits
          // for the file to get there.
          if (seek_to_start (input, nb, stats))
            dump_remainder (input, DUMP_TO_END);
          return true;
        }

      skip_result skipped = start_bytes (input, &n_bytes);
      // A regular file that ends before its starting byte: following
      // begins there, N_BYTES further on, as it does after a seek beyond
      // the end.
      if (skipped == skip_input_ended && S_ISREG (stats->st_mode))
        pass_over (input, n_bytes);
      return copy_after_skip (skipped, input);
    }

  if (!seekable)
    return pipe_bytes (input, n_bytes);

  off_t current_pos = xlseek (input, 0, SEEK_CUR);
  // Kernel files refuse a seek to their end: no error, for such a file is
  // read as a stream below.
  off_t end_pos = try_lseek (input, 0, SEEK_END);
  if (current_pos < end_pos)
    {
      if (end_pos - current_pos <= nb)
        xlseek (input, current_pos, SEEK_SET);
      else
        xlseek (input, -nb, SEEK_END);
      if (copy_last_bytes (input, n_bytes, end_pos))
        return true;
    }

  // The end cannot be found by a seek, the size reads 0, or the first read
  // found the end before it: the file holds less than its size says, as
  // kernel files do, or it shrank after the seek.  Read what it holds,
  // once, as a stream.
  xlseek (input, current_pos, SEEK_SET);
  return pipe_bytes (input, n_bytes);
}

// Write the part of INPUT that the settings select (N_UNITS lines or bytes,
// the last ones or those after the first N_UNITS), and return false after
// a reported failure.  INPUT starts where its descriptor stands: a file
// opened by name at 0, standard input anywhere in a regular file, so that
// its position is an offset both where a selector reads and where it
// seeks, and following compares it with the file's size.
static bool
rivu (Input *input, uintmax_t n_units)
{
  struct stat stats;
  if (fstat (input->fd, &stats) != 0)
    {
      error (0, errno, _("cannot fstat %s"), quote (input->pretty_filename));
      return false;
    }
  if (input->fd == STDIN_FILENO && S_ISREG (stats.st_mode))
    try_lseek (input, 0, SEEK_CUR);
  if (settings.count_lines)
    return rivu_lines (input, &stats, n_units);
  return rivu_bytes (input, &stats, n_units);
}

// ---------------------------------------------------------------------------
// The per-file driver
//
// main calls rivu_file once per input, in order; when following, the
// record is left as the follow loop's starting point.
// ---------------------------------------------------------------------------

// Some input was standard input, which main then closes at the end.  The
// driver's own state, not a setting: rivu_file sets it as it goes.
static bool have_read_stdin;

// Leave F, whose initial output read INPUT and went without a reported
// failure when OK, ready for the follow loop: open where INPUT stands, with
// its identity and status, or without a file, or given up when its type
// cannot be followed.  INPUT's descriptor is the driver's until F holds it.
// Returns whether F was left open.
static bool
keep_for_following (File_spec *f, Input *input, bool ok)
{
  struct stat stats;
  if (fstat (input->fd, &stats) < 0)
    {
      int errnum = errno;
      report_read_error (input);
      close_fd (input->fd, input->pretty_filename);
      mark_waiting (f, errnum, false);
      return false;
    }
  if (!is_lirkable_mode (stats.st_mode))
    {
      error (0, 0, _("%s: cannot follow end of this type of file;"
                     " giving up on this name"),
             escape_unprintable (0, input->pretty_filename));
      close_fd (input->fd, input->pretty_filename);
      give_up (f);
      return false;
    }
  if (!ok)
    {
      close_fd (input->fd, input->pretty_filename);
      mark_waiting (f, FAILED_WITHOUT_ERRNO, false);
      return false;
    }

  // A starting byte beyond the end: copying waits until the file gets
  // there.
  if (settings.from_start && S_ISREG (stats.st_mode)
      && stats.st_size < input->pos)
    wait_for_start (input, stats.st_size);
  // A starting line not yet written: the lines before it are skipped as
  // they are appended.  A stream's skip has waited in read for them until
  // the stream ended.
  if (!S_ISREG (stats.st_mode))
    input->lines_to_skip = 0;
  // The position is what was consumed, not the size in the status: data
  // appended since the last read is left for the loop to copy.
  mark_open (f, input, &stats,
             (is_stdin_name (f->name) ? Blocking_mode::undetermined
                                      : Blocking_mode::blocking));
  return true;
}

// The initial output of F: open its name (standard input for "-"), write
// its header and the selected part, then leave it for following
// (keep_for_following) or close it.  True when the input was opened,
// written and closed without a reported failure.
static bool
rivu_file (File_spec *f, uintmax_t n_units)
{
  bool is_stdin = is_stdin_name (f->name);
  if (is_stdin)
    have_read_stdin = true;
  int fd = is_stdin ? STDIN_FILENO : open_name (f, O_RDONLY);
  Input input = input_of (pretty_name (f), fd);

  if (input.fd == -1)
    {
      int errnum = errno;
      if (settings.forever)
        mark_waiting (f, errnum, true);
      error (0, errnum, _("cannot open %s for reading"),
             quote (input.pretty_filename));
      return false;
    }

  switch_output_to (f, input.pretty_filename);
  bool ok = rivu (&input, n_units);

  if (settings.forever)
    return keep_for_following (f, &input, ok);
  if (!is_stdin && close (input.fd) != 0)
    {
      report_read_error (&input);
      ok = false;
    }
  return ok;
}

// ---------------------------------------------------------------------------
// Reopening a followed name
//
// recheck looks at a followed name again when the follow loop asks it to,
// and moves the record between its states by what the name names now.
// ---------------------------------------------------------------------------

// Report why F's name could not be opened or examined, once per change.
static void
report_unusable (File_spec *f, bool was_lirkable, int prev_errnum)
{
  if (!f->lirkable)
    {
      if (was_lirkable)
        error (0, f->errnum, _("%s has become inaccessible"),
               quote (pretty_name (f)));
    }
  else if (f->errnum != prev_errnum)
    error (0, f->errnum, "%s", escape_unprintable (0, pretty_name (f)));
}

// The reopen of F's name found no descriptor free, with ERRNUM.  A record
// that holds a file keeps it, as it is: the name is looked at again when
// it is next due.  One that waits goes on waiting; the shortage is
// reported once, like any other change of its failure.
static void
wait_for_a_descriptor (File_spec *f, int errnum)
{
  if (f->input.fd == -1 && f->errnum != errnum)
    {
      mark_waiting (f, errnum, true);
      error (0, errnum, "%s", escape_unprintable (0, pretty_name (f)));
    }
}

// The mode of a descriptor that is BLOCKING, or not.
static Blocking_mode
mode_for (bool blocking)
{
  return blocking ? Blocking_mode::blocking : Blocking_mode::nonblocking;
}

// F's name names a file that can be followed, just opened as FRESH with
// the status NEW_STATS, and F had failed with PREV_ERRNUM, or not (0).
// Adopt that file, in the mode that BLOCKING says, unless it is the one
// that F holds, which F keeps; say why.  Returns the input that F lets go
// of, as recheck does.
[[nodiscard]] static Input
adopt_if_new (File_spec *f, Input const *fresh, struct stat const *new_stats,
              int prev_errnum, bool blocking)
{
  char const *pretty_filename = fresh->pretty_filename;
  bool holds_a_file = f->input.fd != -1;
  if (prev_errnum != 0 && prev_errnum != ENOENT)
    {
      assert (!holds_a_file);
      error (0, 0, _("%s has become accessible"), quote (pretty_filename));
    }
  else if (f->ino != new_stats->st_ino || f->dev != new_stats->st_dev)
    {
      if (!holds_a_file)
        error (0, 0, _("%s has appeared;  following end of new file"),
               quote (pretty_filename));
      else
        error (0, 0, _("%s has been replaced;  following end of new file"),
               quote (pretty_filename));
    }
  else if (holds_a_file)
    {
      // Still the file held.
      close_fd (fresh->fd, pretty_filename);
      return NO_INPUT;
    }
  // Otherwise the very file that was lost is back under its name.

  // From its start: the next pass copies the whole file.
  Input held = let_go (f);
  mark_open (f, fresh, new_stats,
             (is_stdin_name (f->name) ? Blocking_mode::undetermined
                                      : mode_for (blocking)));
  xlseek (&f->input, 0, SEEK_SET);
  return held;
}

// Look at a followed name afresh, opening it without O_NONBLOCK when
// BLOCKING: adopt the file it names now, keep the record's file, or leave
// the record waiting or given up.  Returns the input of the file that the
// record lets go of (the name now names another file or none, or one that
// cannot be opened, examined or followed), still open: from here the
// caller's, to copy what a writer added to that file since it was last
// read, and to close.  Else NO_INPUT.
[[nodiscard]] static Input
recheck (File_spec *f, bool blocking)
{
  assert (valid_file_spec (f));
  bool was_lirkable = f->lirkable;
  int prev_errnum = f->errnum;

  int fd = (is_stdin_name (f->name) ? STDIN_FILENO
            : open_name (f, O_RDONLY | (blocking ? 0 : O_NONBLOCK)));
  Input fresh = input_of (pretty_name (f), fd);
  if (fresh.fd == -1 && out_of_descriptors (errno))
    {
      wait_for_a_descriptor (f, errno);
      return NO_INPUT;
    }

  struct stat new_stats;
  if (fresh.fd == -1 || fstat (fresh.fd, &new_stats) < 0)
    {
      int errnum = errno;
      Input held = let_go (f);
      mark_waiting (f, errnum, fresh.fd == -1);
      report_unusable (f, was_lirkable, prev_errnum);
      close_fd (fresh.fd, fresh.pretty_filename);
      return held;
    }
  if (!is_lirkable_mode (new_stats.st_mode))
    {
      error (0, 0, _("%s has been replaced with an unlirkable file;"
                     " giving up on this name"),
             quote (fresh.pretty_filename));
      close_fd (fresh.fd, fresh.pretty_filename);
      Input held = let_go (f);
      give_up (f);
      return held;
    }
  return adopt_if_new (f, &fresh, &new_stats, prev_errnum, blocking);
}

// Set aside standard input when it is a pipe or FIFO, which cannot grow
// once read to its end; return how many records are left.
static size_t
ignore_fifo_and_pipe (File_spec *f, size_t n_files)
{
  size_t n_viable = 0;
  for (size_t i = 0; i < n_files; i++)
    {
      bool is_a_fifo_or_pipe = (is_stdin_name (f[i].name) && !f[i].ignore
                                && 0 <= f[i].input.fd
                                && S_ISFIFO (f[i].mode));
      if (is_a_fifo_or_pipe)
        set_aside (&f[i]);
      else
        ++n_viable;
    }
  return n_viable;
}

// ---------------------------------------------------------------------------
// The follow loop
//
// Passes over the inputs in order.  The name of one without a descriptor
// is looked at again (recheck_and_drain).  A non-blocking one is polled
// (poll_status): when changed, it is copied after its header; followed by
// name and unchanged for long, its name is looked at again.  A blocking
// one (a lone stream followed by descriptor) gets one read per pass.  A
// pass that finds nothing flushes the output, checks the watched process
// and pauses.
// ---------------------------------------------------------------------------

// Something is still worth polling.
static bool
any_live_files (File_spec const *f, size_t n_files)
{
  // With --retry, a followed name may always come back.
  if (settings.reopen_inaccessible_files
      && settings.follow_mode == Follow_name)
    return true;

  for (size_t i = 0; i < n_files; i++)
    {
      if (0 <= f[i].input.fd)
        return true;
      if (settings.reopen_inaccessible_files
          && settings.follow_mode == Follow_descriptor && !f[i].ignore)
        return true;
    }
  return false;
}

// Put F's descriptor in the loop's mode, blocking when BLOCKING, and record
// it as F->blocking.  The switch only ever adds O_NONBLOCK and never
// clears it: every descriptor that the program opens for a blocking loop
// is blocking already, and standard input keeps the flags it came with.
// On a regular file EPERM (as for an append-only file) is tolerated: F
// keeps its mode, and the switch is tried again next pass.  Any other
// failure ends the program.
static void
set_blocking_mode (File_spec *f, bool blocking)
{
  int fd = f->input.fd;
  int old_flags = fcntl (fd, F_GETFL);
  int new_flags = old_flags | (blocking ? 0 : O_NONBLOCK);
  if (old_flags < 0
      || (new_flags != old_flags && fcntl (fd, F_SETFL, new_flags) == -1))
    {
      if (!(S_ISREG (f->mode) && errno == EPERM))
        error (EXIT_FAILURE, errno, _("%s: cannot change nonblocking mode"),
               escape_unprintable (0, f->input.pretty_filename));
    }
  else
    f->blocking = mode_for (blocking);
}

// Whether ST, the status of F's file, tells by its size how far the file
// goes: that of a regular file does, but for a size of 0 from one that
// never showed another, as kernel files do, which hold data all the same.
static bool
size_counts (File_spec const *f, struct stat const *st)
{
  return S_ISREG (st->st_mode) && (st->st_size != 0 || f->reports_size);
}

// ST shows F's file with the mode and modification time last seen.
static bool
same_mode_and_time (File_spec const *f, struct stat const *st)
{
  return (f->mode == st->st_mode
          && timespec_cmp (f->mtime, st->st_mtim) == 0);
}

// ST shows F as recorded: the same mode and modification time and, where
// the size counts, the size up to which F is done with it: nothing
// appended, nothing truncated.
static bool
status_unchanged (File_spec const *f, struct stat const *st)
{
  return (same_mode_and_time (f, st)
          && (!size_counts (f, st) || f->input.pos == st->st_size));
}

// ST shows F as the previous look at its status did.
static bool
status_as_last_seen (File_spec const *f, struct stat const *st)
{
  return same_mode_and_time (f, st) && f->seen_size == st->st_size;
}

// What a poll found of a non-blocking input.
enum poll_verdict
{
  // Its status is as before.
  poll_unchanged,
  // Its status is as the previous poll saw it, though its size is not
  // what was read, as with a kernel attribute, which reports more than it
  // holds: it has changed only if a read finds data.
  poll_as_last_seen,
  // It shrank: reported, and copying resumes at its new end.  Nothing is
  // written, so the output still shows the input that it showed.
  poll_truncated,
  // Its status changed: its header is due, then what it holds is copied.
  poll_changed,
  // Nothing of it is due: its status cannot be had (it now waits to be
  // reopened), or the file is still short of its starting byte or line.
  poll_nothing_due,
};

// Whether INPUT, a regular file still short of its starting line, has got
// past the lines before it: those appended since are skipped and counted
// down.  Once the last of them has gone by, INPUT stands right after it,
// where copying begins.  A failed read ends the program, as any failure
// of the follow loop does.
static bool
reach_start_line (Input *input)
{
  size_t rest = 0;
  if (start_lines (input, [&rest] (char const *, size_t n) { rest = n; })
      == skip_read_failed)
    exit (EXIT_FAILURE);
  // What followed the last of them in the block is left for the copy.
  if (rest != 0)
    xlseek (input, input->pos - off_t (rest), SEEK_SET);
  return input->lines_to_skip == 0;
}

// Examine F, a non-blocking record, bring its status up to date, and say
// what is to be done with it: a truncation is reported and copying goes
// on from the new end; a starting byte or line that the file has got past
// is where copying begins.
static poll_verdict
poll_status (File_spec *f)
{
  Input *input = &f->input;
  struct stat stats;
  if (fstat (input->fd, &stats) != 0)
    {
      int errnum = errno;
      error (0, errnum, "%s", escape_unprintable (0, input->pretty_filename));
      Input held = let_go (f);
      mark_waiting (f, errnum, false);
      // The file is dropped: a file whose status cannot be had is not
      // read again.  Unlike close_fd, this closes standard input too, and
      // reports nothing, as the failure is reported above.
      close (held.fd);
      return poll_nothing_due;
    }

  bool as_last_seen = status_as_last_seen (f, &stats);
  f->seen_size = stats.st_size;
  if (status_unchanged (f, &stats))
    return poll_unchanged;

  bool truncated = size_counts (f, &stats) && stats.st_size < input->pos;
  f->mtime = stats.st_mtim;
  f->mode = stats.st_mode;
  f->reports_size |= stats.st_size != 0;
  if (!as_last_seen)
    f->n_unchanged_stats = 0;

  // What a truncated file holds now is never copied: output resumes with
  // what is appended after its new end.
  if (truncated)
    {
      error (0, 0, _("%s: file truncated"),
             escape_unprintable (0, input->pretty_filename));
      xlseek (input, stats.st_size, SEEK_SET);
      return poll_truncated;
    }

  if (input->unreached_start != 0 && !reach_start (input, stats.st_size))
    return poll_nothing_due;
  // Nothing is due until the lines before the starting line have gone by
  // and data follows them: no header comes for nothing.
  if (input->lines_to_skip != 0
      && !(reach_start_line (input) && input->pos < stats.st_size))
    return poll_nothing_due;
  return as_last_seen ? poll_as_last_seen : poll_changed;
}

// Count one more unchanged poll of F, and say whether its name is due to
// be looked at again: following by name, after more than
// max_n_unchanged_stats_between_opens polls in a row, whereupon the count
// starts over.
static bool
count_unchanged_poll (File_spec *f)
{
  if (settings.max_n_unchanged_stats_between_opens <= f->n_unchanged_stats++
      && settings.follow_mode == Follow_name)
    {
      f->n_unchanged_stats = 0;
      return true;
    }
  return false;
}

// Copy what INPUT, one of OWNER's files, holds from its position, after
// OWNER's header (switch_output_to) if it holds anything, and return the
// count copied: no header comes for nothing.
static uintmax_t
copy_under_header_if_any (File_spec const *owner, Input *input)
{
  char buffer[READ_BLOCK];
  size_t bytes_read = xread (input, buffer, READ_BLOCK);
  if (bytes_read == 0)
    return 0;
  switch_output_to (owner, input->pretty_filename);
  xwrite_stdout (buffer, bytes_read);
  return bytes_read + dump_remainder (input, DUMP_TO_END);
}

// Copy what OLD, the file that OWNER let go of when its name was looked
// at again, still holds, and close it: OLD's descriptor ends here.
// Nothing before a starting byte or line that the file was still short of
// is due, and the descriptor need not stand at such a byte (a start past
// the largest offset leaves it where it was, or where no read succeeds).
static void
drain_old_file (Input *old, File_spec const *owner)
{
  struct stat stats;
  bool due = ((old->unreached_start == 0
               || (fstat (old->fd, &stats) == 0
                   && reach_start (old, stats.st_size)))
              && (old->lines_to_skip == 0 || reach_start_line (old)));
  if (due)
    copy_under_header_if_any (owner, old);
  close_fd (old->fd, old->pretty_filename);
}

// Look at F's name again (recheck, with BLOCKING), which may name another
// file or none by now; should F let go of its file, copy what that file
// still holds, and close it.
static void
recheck_and_drain (File_spec *f, bool blocking)
{
  Input old = recheck (f, blocking);
  if (old.fd != -1)
    drain_old_file (&old, f);
  if (settings.follow_mode == Follow_name)
    hold_reserve ();
}

// Whether standard output is a pipe or a socket, whose reader may leave.
static bool
output_has_a_reader ()
{
  struct stat st;
  return (fstat (STDOUT_FILENO, &st) == 0
          && (S_ISFIFO (st.st_mode) || S_ISSOCK (st.st_mode)));
}

// Standard output is a pipe or a socket, whose reader may leave.  Set once,
// when following begins.
static bool output_may_lose_its_reader;

// Whether REVENTS, what poll found of standard output, show that its
// reader has gone: an error on a pipe that nobody reads any more, a
// hang-up on a socket whose peer has closed.
static bool
shows_reader_gone (short revents)
{
  return (revents & (POLLERR | POLLHUP)) != 0;
}

// Whether the reader of standard output, a pipe or a socket, has gone, as
// poll tells without a write.
static bool
reader_has_gone ()
{
  pollfd output = { STDOUT_FILENO, 0, 0 };
  return poll (&output, 1, 0) == 1 && shows_reader_gone (output.revents);
}

// End as the next write to standard output would end rivu now that its
// reader has gone: by SIGPIPE, unless that signal is ignored or blocked,
// and then with the write error.
[[noreturn]] static void
end_for_lack_of_a_reader ()
{
  raise (SIGPIPE);
  errno = EPIPE;
  write_failure ();
}

// Wait until INPUT, a blocking input, has data or has ended, watching the
// reader of standard output meanwhile, and end rivu once it has gone: a
// writer that holds the input open and quiet would otherwise keep rivu
// waiting in read for as long as it stays.  Only a writer that opens a
// FIFO after the wait has found it without one, and before the read, can
// still do so, until it writes.  A failed poll leaves the wait to the
// read.
static void
wait_for_input (Input const *input)
{
  if (!output_may_lose_its_reader)
    return;
  pollfd fds[] = { { input->fd, POLLIN, 0 }, { STDOUT_FILENO, 0, 0 } };
  while (poll (fds, 2, -1) < 0 && errno == EINTR)
    continue;
  if (shows_reader_gone (fds[1].revents))
    end_for_lack_of_a_reader ();
}

// Input F's turn in a pass of the follow loop, which runs in blocking mode
// when BLOCKING: look at its name again if it has no descriptor, or poll
// it and copy what it has got; whether anything was copied.
static bool
take_turn (File_spec *f, bool blocking)
{
  if (f->ignore)
    return false;
  if (f->input.fd < 0)
    {
      recheck_and_drain (f, blocking);
      return false;
    }

  // An undetermined mode always differs from the loop's.
  if (f->blocking != mode_for (blocking))
    set_blocking_mode (f, blocking);
  if (f->blocking != Blocking_mode::nonblocking)
    {
      // One read, which waits for data.
      wait_for_input (&f->input);
      return dump_remainder (&f->input, DUMP_ONE_BUFFER) != 0;
    }

  switch (poll_status (f))
    {
    case poll_as_last_seen:
      // Only data calls for the header here.
      if (copy_under_header_if_any (f, &f->input) != 0)
        {
          f->n_unchanged_stats = 0;
          return true;
        }
      [[fallthrough]];
    case poll_unchanged:
      if (count_unchanged_poll (f))
        recheck_and_drain (f, blocking);
      return false;
    case poll_truncated:
    case poll_nothing_due:
      return false;
    case poll_changed:
      switch_output_to (f, f->input.pretty_filename);
      return dump_remainder (&f->input, DUMP_TO_END) != 0;
    }
  abort ();
}

// Poll the inputs and copy what is appended to them, until none can be
// followed any more, the watched process has died or nobody reads the
// output any more.
static void
rivu_forever (File_spec *f, size_t n_files, double sleep_interval)
{
  // A single stream followed by descriptor can simply wait in read.
  bool blocking = (settings.pid == 0
                   && settings.follow_mode == Follow_descriptor
                   && n_files == 1 && !S_ISREG (f[0].mode));
  bool writer_is_dead = false;
  // A reader that leaves a quiet input would otherwise be noticed only at
  // the next write, which may be hours away.
  output_may_lose_its_reader = output_has_a_reader ();

  // Deliberately flushed before the first pass, though the loop otherwise
  // flushes only after a pass: the first read may wait for as long as
  // nobody writes, and what the initial output left in the buffer must not
  // wait with it.
  if (blocking)
    xflush_stdout ();

  while (true)
    {
      bool any_input = false;
      for (size_t i = 0; i < n_files; i++)
        any_input |= take_turn (&f[i], blocking);

      if (!any_live_files (f, n_files))
        {
          error (0, 0, _("no files remaining"));
          return;
        }

      // Bursts of data stay buffered until a pass finds nothing new.
      if (!any_input || blocking)
        xflush_stdout ();

      if (!any_input)
        {
          if (writer_is_dead)
            return;
          if (output_may_lose_its_reader && reader_has_gone ())
            end_for_lack_of_a_reader ();

          // EPERM: the process exists but may not be signalled.
          writer_is_dead = (settings.pid != 0 && kill (settings.pid, 0) != 0
                            && errno != EPERM);

          if (!writer_is_dead && xnanosleep (sleep_interval) != 0)
            error (EXIT_FAILURE, errno, _("cannot read realtime clock"));
        }
    }
}

// ---------------------------------------------------------------------------
// The command line
//
// The parsers fill the settings and report what is wrong with the command
// line; they end nothing: main acts on what they come to.
// ---------------------------------------------------------------------------

// What parsing the command line came to.
enum parse_result
{
  // The settings are filled: on with the run.
  parse_run,
  // --help or --version was asked for.
  parse_help,
  parse_version,
  // Something was wrong, and has been reported: status 1.
  parse_failed,
  // The same, for a usage error (an option unknown or without its
  // argument, a keyword that matches none), which the try-help line
  // follows.
  parse_failed_try_help,
};

// Accept the historical single-argument forms: +N or -N with an optional
// unit letter (b, c or l) and an optional f, as far as the selected POSIX
// level allows.  Sets *CONSUMED when the first argument is one; parse_run,
// or parse_failed when its count is too large.
static parse_result
parse_obsolete_option (int argc, char *const *argv, bool *consumed)
{
  *consumed = false;
  bool const one_operand_at_most
    = (argc == 2
       || (argc == 3 && !(argv[2][0] == '-' && argv[2][1] != '\0'))
       || ((argc == 3 || argc == 4) && strcmp (argv[2], "--") == 0));
  if (!one_operand_at_most)
    return parse_run;

  bool const obsolete_usage = posix2_version () < 200112;
  char const *p = argv[1];
  bool t_from_start;
  switch (*p++)
    {
    case '+':
      if (!obsolete_usage)
        return parse_run;
      t_from_start = true;
      break;
    case '-':
      // "-" and "-c" keep their modern meanings.
      if (!obsolete_usage && (*p == '\0' || strcmp (p, "c") == 0))
        return parse_run;
      t_from_start = false;
      break;
    default:
      return parse_run;
    }

  char const *n_string = p;
  while ('0' <= *p && *p <= '9')
    p++;
  char const *n_string_end = p;

  uintmax_t default_count = DEFAULT_N_LINES;
  bool t_count_lines = true;
  switch (*p)
    {
    case 'b':
      default_count *= 512;
      [[fallthrough]];
    case 'c':
      t_count_lines = false;
      [[fallthrough]];
    case 'l':
      p++;
      break;
    }

  bool t_forever = false;
  if (*p == 'f')
    {
      t_forever = true;
      ++p;
    }
  if (*p != '\0')
    return parse_run;

  *consumed = true;
  if (n_string == n_string_end)
    settings.n_units = default_count;
  else if ((xstrtoumax (n_string, nullptr, 10, &settings.n_units, "b")
            & ~LONGINT_INVALID_SUFFIX_CHAR)
           != LONGINT_OK)
    {
      error (0, 0, _("number in %s is too large"), quote (argv[1]));
      return parse_failed;
    }

  settings.from_start = t_from_start;
  settings.count_lines = t_count_lines;
  settings.forever = t_forever;
  return parse_run;
}

enum
{
  RETRY_OPTION = 128,
  MAX_UNCHANGED_STATS_OPTION,
  PID_OPTION,
  PRESUME_INPUT_PIPE_OPTION,
  LONG_FOLLOW_OPTION,
  DISABLE_INOTIFY_OPTION,
  HELP_OPTION = -130,
  VERSION_OPTION = -131,
};

static constexpr option long_options[] = {
  { "bytes", required_argument, nullptr, 'c' },
  { "follow", optional_argument, nullptr, LONG_FOLLOW_OPTION },
  { "lines", required_argument, nullptr, 'n' },
  { "max-unchanged-stats", required_argument, nullptr,
    MAX_UNCHANGED_STATS_OPTION },
  { "-disable-inotify", no_argument, nullptr, DISABLE_INOTIFY_OPTION },
  { "pid", required_argument, nullptr, PID_OPTION },
  { "-presume-input-pipe", no_argument, nullptr, PRESUME_INPUT_PIPE_OPTION },
  { "quiet", no_argument, nullptr, 'q' },
  { "retry", no_argument, nullptr, RETRY_OPTION },
  { "silent", no_argument, nullptr, 'q' },
  { "sleep-interval", required_argument, nullptr, 's' },
  { "verbose", no_argument, nullptr, 'v' },
  { "help", no_argument, nullptr, HELP_OPTION },
  { "version", no_argument, nullptr, VERSION_OPTION },
  { nullptr, 0, nullptr, 0 },
};

static char const *const follow_mode_string[] = { "descriptor", "name",
                                                   nullptr };
static Follow_mode const follow_mode_map[] = { Follow_descriptor,
                                               Follow_name };

// The largest process ID.
constexpr unsigned long PID_MAX = 2147483647;

// The argument ARG of -n or -c (C).  False when it is no count, reported.
static bool
parse_count (int c, char const *arg)
{
  settings.count_lines = c == 'n';
  if (*arg == '+')
    settings.from_start = true;  // the parser takes the "+" as a sign
  else if (*arg == '-')
    ++arg;
  if (xstrtoumax (arg, nullptr, 10, &settings.n_units, "bkKmMGTPEZY0")
      == LONGINT_OK)
    return true;
  error (0, 0, "%s: %s", escape_unprintable (0, arg),
         (c == 'n' ? _("invalid number of lines")
                   : _("invalid number of bytes")));
  return false;
}

// The keyword ARG of --follow.  False when it matches none, reported with
// the keywords that would.
static bool
parse_follow_mode (char const *arg)
{
  ptrdiff_t i = argmatch (arg, follow_mode_string, follow_mode_map,
                          sizeof *follow_mode_map);
  if (i < 0)
    {
      argmatch_invalid ("--follow", arg, i);
      argmatch_valid (follow_mode_string, follow_mode_map,
                      sizeof *follow_mode_map);
      return false;
    }
  settings.follow_mode = follow_mode_map[i];
  return true;
}

// The argument ARG of --max-unchanged-stats.  False when it is no count,
// reported.
static bool
parse_max_unchanged_stats (char const *arg)
{
  if (xstrtoumax (arg, nullptr, 10,
                  &settings.max_n_unchanged_stats_between_opens, "")
      == LONGINT_OK)
    return true;
  error (0, 0, _("%s: invalid maximum number of unchanged stats between"
                 " opens"),
         escape_unprintable (0, arg));
  return false;
}

// The argument ARG of --pid.  False when it is no process ID, reported.
static bool
parse_pid (char const *arg)
{
  unsigned long value;
  if (xstrtoul (arg, nullptr, 10, &value, "") != LONGINT_OK
      || PID_MAX < value)
    {
      error (0, 0, _("%s: invalid PID"), escape_unprintable (0, arg));
      return false;
    }
  settings.pid = pid_t (value);
  return true;
}

// The argument ARG of -s.  False when it is no number of seconds, 0 or
// more, reported.
static bool
parse_sleep_interval (char const *arg)
{
  double s;
  if (!(xstrtod (arg, nullptr, &s, c_strtod) && 0 <= s))
    {
      error (0, 0, _("%s: invalid number of seconds"),
             escape_unprintable (0, arg));
      return false;
    }
  settings.sleep_interval = s;
  return true;
}

// --retry works only when following, and by descriptor only for the
// initial open: say so, and retry nothing when not following.
static void
check_retry_setting ()
{
  if (!settings.reopen_inaccessible_files)
    return;
  if (!settings.forever)
    {
      settings.reopen_inaccessible_files = false;
      error (0, 0, _("warning: --retry ignored; --retry is useful"
                     " only when following"));
    }
  else if (settings.follow_mode == Follow_descriptor)
    error (0, 0, _("warning: --retry only effective for the initial open"));
}

// Whether the system can tell that process PID exists.
static bool
can_probe_process (pid_t pid)
{
  return !(kill (pid, 0) != 0 && errno == ENOSYS);
}

// --pid works only when following, and only where processes can be
// probed: say so, and watch no process where they cannot.
static void
check_pid_setting ()
{
  if (settings.pid == 0)
    return;
  if (!settings.forever)
    error (0, 0,
           _("warning: PID ignored; --pid=PID is useful only when following"));
  else if (!can_probe_process (settings.pid))
    {
      error (0, 0, _("warning: --pid=PID is not supported on this system"));
      settings.pid = 0;
    }
}

// Parse the options of ARGV, which leave optind at the first operand.
static parse_result
parse_options (int argc, char **argv)
{
  int c;
  while ((c = rivu_getopt_long (argc, argv, "c:n:fFqs:v0123456789",
                                long_options))
         != -1)
    {
      bool ok = true;
      switch (c)
        {
        case 'F':
          settings.forever = true;
          settings.follow_mode = Follow_name;
          settings.reopen_inaccessible_files = true;
          break;

        case 'c':
        case 'n':
          ok = parse_count (c, optarg);
          break;

        case 'f':
        case LONG_FOLLOW_OPTION:
          settings.forever = true;
          settings.follow_mode = Follow_descriptor;
          if (optarg != nullptr && !parse_follow_mode (optarg))
            return parse_failed_try_help;
          break;

        case RETRY_OPTION:
          settings.reopen_inaccessible_files = true;
          break;

        case MAX_UNCHANGED_STATS_OPTION:
          ok = parse_max_unchanged_stats (optarg);
          break;

        case PID_OPTION:
          ok = parse_pid (optarg);
          break;

        case PRESUME_INPUT_PIPE_OPTION:
          settings.presume_input_pipe = true;
          break;

        case DISABLE_INOTIFY_OPTION:
          // Accepted for compatibility, and ignored: following always
          // polls.
          break;

        case 'q':
          settings.header_mode = Header_mode::never;
          break;

        case 'v':
          settings.header_mode = Header_mode::always;
          break;

        case 's':
          ok = parse_sleep_interval (optarg);
          break;

        case '0': case '1': case '2': case '3': case '4':
        case '5': case '6': case '7': case '8': case '9':
          error (0, 0, _("option used in invalid context -- %c"), c);
          return parse_failed;

        case HELP_OPTION:
          return parse_help;

        case VERSION_OPTION:
          return parse_version;

        default:
          // The option parser has said what is wrong.
          return parse_failed_try_help;
        }
      if (!ok)
        return parse_failed;
    }

  check_retry_setting ();
  check_pid_setting ();
  return parse_run;
}

// Parse the whole command line into the settings: a historical form
// first, then the options.  A historical form's argument is taken out of
// *ARGC and *ARGV, so that optind then counts the operands in them.
static parse_result
parse_command_line (int *argc, char ***argv)
{
  bool consumed;
  parse_result result = parse_obsolete_option (*argc, *argv, &consumed);
  if (result != parse_run)
    return result;
  if (consumed)
    {
      // The program name's place goes to the consumed argument.
      --*argc;
      ++*argv;
    }
  return parse_options (*argc, *argv);
}

// ---------------------------------------------------------------------------
// main
// ---------------------------------------------------------------------------

// Read the message catalogs, rivu's and the C library's, which are read
// at the first message that needs them: following may hold every
// descriptor by then, and a catalog that cannot be opened is not looked
// for again, so that every later message would go untranslated.
static void
read_catalogs ()
{
  // Any lookup reads the catalog; the empty message asks for its header,
  // which is no message to extract.
  static char const header[] = "";
  gettext (header);
  strerror (EMFILE);
}

// Following holds a descriptor for every input: let rivu have as many as
// the system allows it (rivu waits in no select, so their number is free).
// The soft limit goes up to the hard one, never down; when it cannot, rivu
// follows what it can open.
static void
raise_descriptor_limit ()
{
  struct rlimit limit;
  if (getrlimit (RLIMIT_NOFILE, &limit) == 0
      && limit.rlim_cur < limit.rlim_max)
    {
      limit.rlim_cur = limit.rlim_max;
      setrlimit (RLIMIT_NOFILE, &limit);
    }
}

int
main (int argc, char **argv)
{
  bool ok = true;
  static char const dummy_stdin[] = "-";

  set_program_name (argv[0]);
  setlocale (LC_ALL, "");
  bindtextdomain (PACKAGE, LOCALEDIR);
  textdomain (PACKAGE);
  atexit (close_stdout);

  switch (parse_command_line (&argc, &argv))
    {
    case parse_run:
      break;
    case parse_help:
      usage (EXIT_SUCCESS);
    case parse_version:
      version_etc (stdout, "rivu", PACKAGE_NAME, Version, AUTHORS, nullptr);
      exit (EXIT_SUCCESS);
    case parse_failed:
      exit (EXIT_FAILURE);
    case parse_failed_try_help:
      usage (EXIT_FAILURE);
    }

  // Printing from item K skips K - 1 items; a start of 0 means 1.
  if (settings.from_start && settings.n_units != 0)
    --settings.n_units;

  size_t n_files;
  char const *const *file;
  if (optind < argc)
    {
      n_files = size_t (argc - optind);
      file = argv + optind;
    }
  else
    {
      static char const *const dummy_file[] = { dummy_stdin };
      n_files = 1;
      file = dummy_file;
    }

  bool found_hyphen = false;
  for (size_t i = 0; i < n_files; i++)
    found_hyphen |= is_stdin_name (file[i]);

  if (found_hyphen && settings.follow_mode == Follow_name)
    error (EXIT_FAILURE, 0, _("cannot follow %s by name"), quote ("-"));

  if (settings.forever && found_hyphen && isatty (STDIN_FILENO))
    error (0, 0, _("warning: following standard input"
                   " indefinitely is ineffective"));

  if (settings.n_units == 0 && !settings.forever && !settings.from_start)
    exit (EXIT_SUCCESS);

  if (settings.forever)
    {
      raise_descriptor_limit ();
      read_catalogs ();
      // Before the initial output, so that it cannot take the last one.
      if (settings.follow_mode == Follow_name)
        hold_reserve ();
    }

  // One record per input, holding no descriptor, every other field but
  // name zero.  They are never
  // freed, and the pointer is static so that they stay reachable until
  // whichever exit ends the run, also to a leak checker.
  static File_spec *records;
  records = static_cast<File_spec *> (xnmalloc (n_files, sizeof (File_spec)));
  memset (records, 0, n_files * sizeof *records);
  for (size_t i = 0; i < n_files; i++)
    {
      records[i].name = file[i];
      records[i].input.fd = -1;
    }

  output.print_headers
    = (settings.header_mode == Header_mode::always
       || (settings.header_mode == Header_mode::multiple_files
           && n_files > 1));

  for (size_t i = 0; i < n_files; i++)
    ok &= rivu_file (&records[i], settings.n_units);

  if (settings.forever && ignore_fifo_and_pipe (records, n_files) != 0)
    rivu_forever (records, n_files, settings.sleep_interval);

  if (have_read_stdin && close (STDIN_FILENO) < 0)
    error (EXIT_FAILURE, errno, "-");
  exit (ok ? EXIT_SUCCESS : EXIT_FAILURE);
}
