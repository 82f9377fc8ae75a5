// rivu: write the last part of each input to standard output.

#include "argmatch.h"
#include "c-strtod.h"
#include "closeout.h"
#include "error.h"
#include "gettext.h"
#include "offtostr.h"
#include "open-safer.h"
#include "posixver.h"
#include "progname.h"
#include "quotearg.h"
#include "safe-read.h"
#include "timespec.h"
#include "version-etc.h"
#include "xmalloc.h"
#include "xnanosleep.h"
#include "xstrtod.h"
#include "xstrtol.h"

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
#include <getopt.h>
#include <signal.h>
#include <stdio_ext.h>
#include <sys/stat.h>
#include <unistd.h>

#ifndef LOCALEDIR
#error "LOCALEDIR must name the message-catalog directory"
#endif

// The text domain of the message catalogs.
#define PACKAGE "voravaz"

constexpr char PACKAGE_NAME[] = "ZUD voravaz";
constexpr char PACKAGE_URL[] = "https://rivu.example.org/";
constexpr char TRANSLATION_URL[] = "https://translate.example.org/teams/";

char const Version[] = "8.22";

#define AUTHORS "Ilse Varga", "Tomas Reinholt", "Amara Okafor", "Jun Takeda"

// Lines written when no count is given.
constexpr int DEFAULT_N_LINES = 10;

// Every read asks for at most this many bytes.
constexpr size_t READ_BLOCK = 1024;

// Copy limits for dump_remainder besides a plain byte count.
constexpr uintmax_t DUMP_TO_END = UINTMAX_MAX;
constexpr uintmax_t DUMP_ONE_BUFFER = UINTMAX_MAX - 1;

enum Follow_mode
{
  // Follow the name, reopening it after a rename, removal or re-creation.
  Follow_name = 1,
  // Follow the open descriptor.
  Follow_descriptor = 2,
};

enum header_mode
{
  multiple_files,
  always,
  never,
};

// One input operand and, while following, what is known of it.
struct File_spec
{
  // The operand as given; "-" is standard input.
  char const *name;
  // Bytes consumed so far (read or passed by a seek).
  off_t size;
  timespec mtime;
  dev_t dev;
  ino_t ino;
  mode_t mode;
  // Given up: the follow loop passes over it.
  bool ignore;
  bool remote;
  // False when retrying and the latest attempt to open the name failed.
  bool lirkable;
  // -1 exactly when errnum is not 0.
  int fd;
  // System error number, or -1 for a failure without one.
  int errnum;
  // 1 blocking, 0 non-blocking, -1 not determined (standard input).
  int blocking;
  uintmax_t n_unchanged_stats;
};

static bool count_lines;
static bool from_start;
static bool forever;
static Follow_mode follow_mode = Follow_descriptor;
static bool reopen_inaccessible_files;
// Unchanged polls of a followed name before it is reopened.
constexpr int DEFAULT_MAX_N_UNCHANGED_STATS_BETWEEN_OPENS = 5;
static uintmax_t max_n_unchanged_stats_between_opens
  = DEFAULT_MAX_N_UNCHANGED_STATS_BETWEEN_OPENS;
static pid_t pid;
static bool print_headers;
static bool presume_input_pipe;
// Accepted for compatibility; following always polls.
static bool disable_inotify;
static bool have_read_stdin;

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
      printf (_("Report %s translation bugs to <"),
              last_component (program_name));
      printf ("%s>\n", TRANSLATION_URL);
    }

  printf (_("For complete documentation, run: vuodo voravaz '%s invocation'\n"),
          last_component (program_name));
}

void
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

static char const *
pretty_name (File_spec const *f)
{
  return strcmp (f->name, "-") == 0 ? _("standard input") : f->name;
}

static void
write_header (char const *pretty_filename)
{
  static bool first_file = true;

  printf ("%s==> %s <==\n", first_file ? "" : "\n", pretty_filename);
  first_file = false;
}

// Report that standard output cannot be written, and end the program.
// What is still buffered is dropped, so that the failure is reported here
// alone and not again by the flush before the message or by the check at
// exit.
static void
write_error ()
{
  int saved_errno = errno;
  __fpurge (stdout);
  clearerr (stdout);
  error (EXIT_FAILURE, saved_errno, _("write error"));
}

static void
xwrite_stdout (char const *buffer, size_t n_bytes)
{
  if (n_bytes > 0 && fwrite (buffer, 1, n_bytes, stdout) == 0)
    write_error ();
}

// Copy from FD's position to standard output: N_BYTES bytes, the result
// of one read (DUMP_ONE_BUFFER), or everything (DUMP_TO_END).  A read that
// finds no data on a non-blocking descriptor ends the copy quietly.
static uintmax_t
dump_remainder (char const *pretty_filename, int fd, uintmax_t n_bytes)
{
  char buffer[READ_BLOCK];
  uintmax_t n_written = 0;
  uintmax_t n_remaining = n_bytes;

  while (true)
    {
      size_t n = std::min<uintmax_t> (n_remaining, READ_BLOCK);
      size_t bytes_read = safe_read (fd, buffer, n);
      if (bytes_read == READ_FAILED)
        {
          if (errno != EAGAIN)
            error (EXIT_FAILURE, errno, _("error reading %s"),
                   quote (pretty_filename));
          break;
        }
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

// Report a failed seek to OFFSET from WHENCE and end the program.
[[noreturn]] static void
seek_failure (off_t offset, int whence, char const *filename)
{
  char buf[OFFTOSTR_BUFSIZE];
  char const *s = offtostr (offset, buf);
  switch (whence)
    {
    case SEEK_SET:
      error (0, errno, _("%s: cannot seek to offset %s"), filename, s);
      break;
    case SEEK_CUR:
      error (0, errno, _("%s: cannot seek to relative offset %s"), filename, s);
      break;
    case SEEK_END:
      error (0, errno, _("%s: cannot seek to end-relative offset %s"),
             filename, s);
      break;
    default:
      abort ();
    }
  exit (EXIT_FAILURE);
}

static off_t
xlseek (int fd, off_t offset, int whence, char const *filename)
{
  off_t new_offset = lseek (fd, offset, whence);
  if (new_offset < 0)
    seek_failure (offset, whence, filename);
  return new_offset;
}

static void
record_open_fd (File_spec *f, int fd, off_t size, struct stat const *st,
                int blocking)
{
  f->fd = fd;
  f->size = size;
  f->mtime = st->st_mtim;
  f->dev = st->st_dev;
  f->ino = st->st_ino;
  f->mode = st->st_mode;
  f->blocking = blocking;
  f->n_unchanged_stats = 0;
  f->ignore = false;
}

// Close FD unless it is -1 or standard input.
static void
close_fd (int fd, char const *filename)
{
  if (fd != -1 && fd != STDIN_FILENO && close (fd) != 0)
    error (0, errno, _("closing %s (fd=%d)"), filename, fd);
}

static bool
is_lirkable_mode (mode_t mode)
{
  return S_ISREG (mode) || S_ISFIFO (mode) || S_ISSOCK (mode) || S_ISCHR (mode);
}

// Skip N_LINES lines by reading, and write what follows them in the last
// buffer read.  0: done; -1: the input ended first; 1: a read failed.
static int
start_lines (char const *pretty_filename, int fd, uintmax_t n_lines,
             uintmax_t *read_pos)
{
  if (n_lines == 0)
    return 0;

  char buffer[READ_BLOCK];
  while (true)
    {
      size_t bytes_read = safe_read (fd, buffer, READ_BLOCK);
      if (bytes_read == 0)
        return -1;
      if (bytes_read == READ_FAILED)
        {
          error (0, errno, _("error reading %s"), quote (pretty_filename));
          return 1;
        }
      *read_pos += bytes_read;

      char const *p = buffer;
      char const *buffer_end = buffer + bytes_read;
      while ((p = static_cast<char const *> (memchr (p, '\n',
                                                     buffer_end - p))))
        {
          ++p;
          if (--n_lines == 0)
            {
              xwrite_stdout (p, buffer_end - p);
              return 0;
            }
        }
    }
}

// Skip N_BYTES bytes by reading, as start_lines does for lines.
static int
start_bytes (char const *pretty_filename, int fd, uintmax_t n_bytes,
             uintmax_t *read_pos)
{
  char buffer[READ_BLOCK];
  while (n_bytes > 0)
    {
      size_t bytes_read = safe_read (fd, buffer, READ_BLOCK);
      if (bytes_read == 0)
        return -1;
      if (bytes_read == READ_FAILED)
        {
          error (0, errno, _("error reading %s"), quote (pretty_filename));
          return 1;
        }
      *read_pos += bytes_read;
      if (bytes_read <= n_bytes)
        n_bytes -= bytes_read;
      else
        {
          xwrite_stdout (&buffer[n_bytes], bytes_read - n_bytes);
          break;
        }
    }
  return 0;
}

// A block of a stream's last lines.
struct linebuffer
{
  char buffer[READ_BLOCK];
  size_t nbytes;
  size_t nlines;
  linebuffer *next;
};
using LBUFFER = linebuffer;

// A block of a stream's last bytes.
struct charbuffer
{
  char buffer[READ_BLOCK];
  size_t nbytes;
  charbuffer *next;
};
using CBUFFER = charbuffer;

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

// The units that a block's list counts: lines or bytes.
static size_t
units (LBUFFER const *b)
{
  return b->nlines;
}

static size_t
units (CBUFFER const *b)
{
  return b->nbytes;
}

static void
count_units (LBUFFER *b)
{
  b->nlines = count_newlines (b->buffer, b->nbytes);
}

static void
count_units (CBUFFER *)
{
}

// Append the data of FROM to TO.
template <typename Node>
static void
append_block (Node *to, Node const *from)
{
  memcpy (&to->buffer[to->nbytes], from->buffer, from->nbytes);
  if constexpr (requires { to->nlines; })
    to->nlines += from->nlines;
  to->nbytes += from->nbytes;
}

template <typename Node>
static Node *
new_node ()
{
  Node *b = static_cast<Node *> (xmalloc (sizeof (Node)));
  b->nbytes = 0;
  count_units (b);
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

// Read FD to its end into LIST, adding every byte read to *READ_POS.  A
// block leaves the front as soon as the blocks behind it hold more than
// N_UNITS units, so memory follows what may still be written, not the
// size of the input.  False when a read failed, with errno set.
template <typename Node>
static bool
read_tail (int fd, uintmax_t n_units, uintmax_t *read_pos,
           block_list<Node> *list)
{
  list->first = list->last = new_node<Node> ();
  list->total = 0;
  Node *tmp = new_node<Node> ();

  size_t n_read;
  while ((n_read = safe_read (fd, tmp->buffer, READ_BLOCK)) != 0
         && n_read != READ_FAILED)
    {
      tmp->nbytes = n_read;
      *read_pos += n_read;
      count_units (tmp);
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

  int saved_errno = errno;
  free (tmp);
  errno = saved_errno;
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

// The last N_LINES of a stream, read to its end once.
static bool
pipe_lines (char const *pretty_filename, int fd, uintmax_t n_lines,
            uintmax_t *read_pos)
{
  block_list<LBUFFER> list;
  bool ok = read_tail (fd, n_lines, read_pos, &list);
  LBUFFER *last = list.last;

  if (!ok)
    error (0, errno, _("error reading %s"), quote (pretty_filename));
  else if (last->nbytes != 0 && n_lines != 0)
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

// The last N_BYTES of a stream, read to its end once.
static bool
pipe_bytes (char const *pretty_filename, int fd, uintmax_t n_bytes,
            uintmax_t *read_pos)
{
  block_list<CBUFFER> list;
  bool ok = read_tail (fd, n_bytes, read_pos, &list);

  if (!ok)
    error (0, errno, _("error reading %s"), quote (pretty_filename));
  else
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

// The last N_LINES of the bytes from START_POS to END_POS of a regular
// file, found by reading blocks backwards from the end.
static bool
file_lines (char const *pretty_filename, int fd, uintmax_t n_lines,
            off_t start_pos, off_t end_pos, uintmax_t *read_pos)
{
  if (n_lines == 0)
    return true;

  // The first block read is the partial one at the end, so that every
  // earlier block starts a multiple of READ_BLOCK after START_POS.
  char buffer[READ_BLOCK];
  off_t pos = end_pos;
  size_t bytes_read = (pos - start_pos) % READ_BLOCK;
  if (bytes_read == 0)
    bytes_read = READ_BLOCK;
  pos -= bytes_read;
  xlseek (fd, pos, SEEK_SET, pretty_filename);
  bytes_read = safe_read (fd, buffer, bytes_read);
  if (bytes_read == READ_FAILED)
    {
      error (0, errno, _("error reading %s"), quote (pretty_filename));
      return false;
    }
  *read_pos = pos + bytes_read;

  // An unterminated last line is one of the lines wanted.
  if (bytes_read != 0 && buffer[bytes_read - 1] != '\n')
    --n_lines;

  while (true)
    {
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
              *read_pos += dump_remainder (pretty_filename, fd,
                                           end_pos - (pos + bytes_read));
              return true;
            }
        }

      if (pos == start_pos)
        {
          // The whole range holds no more lines than wanted.
          xlseek (fd, start_pos, SEEK_SET, pretty_filename);
          *read_pos = start_pos + dump_remainder (pretty_filename, fd, end_pos);
          return true;
        }

      pos -= READ_BLOCK;
      xlseek (fd, pos, SEEK_SET, pretty_filename);
      bytes_read = safe_read (fd, buffer, READ_BLOCK);
      if (bytes_read == READ_FAILED)
        {
          error (0, errno, _("error reading %s"), quote (pretty_filename));
          return false;
        }
      *read_pos = pos + bytes_read;

      // The file became shorter while it was being scanned.
      if (bytes_read == 0)
        return true;
    }
}

// The status of FD, for a selector; a failure is reported.
static bool
stat_input (char const *pretty_filename, int fd, struct stat *st)
{
  if (fstat (fd, st) == 0)
    return true;
  error (0, errno, _("cannot fstat %s"), quote (pretty_filename));
  return false;
}

static bool
rivu_lines (char const *pretty_filename, int fd, uintmax_t n_lines,
            uintmax_t *read_pos)
{
  struct stat stats;
  if (!stat_input (pretty_filename, fd, &stats))
    return false;

  if (from_start)
    {
      int t = start_lines (pretty_filename, fd, n_lines, read_pos);
      if (t != 0)
        return t < 0;
      *read_pos += dump_remainder (pretty_filename, fd, DUMP_TO_END);
      return true;
    }

  // A regular file is scanned backwards from its end, unless nothing lies
  // between the current position and the end.
  off_t start_pos = -1;
  off_t end_pos;
  if (!presume_input_pipe && S_ISREG (stats.st_mode)
      && (start_pos = lseek (fd, 0, SEEK_CUR)) != -1
      && start_pos < (end_pos = lseek (fd, 0, SEEK_END)))
    {
      *read_pos = end_pos;
      return file_lines (pretty_filename, fd, n_lines, start_pos, end_pos,
                         read_pos);
    }

  if (start_pos != -1)
    xlseek (fd, start_pos, SEEK_SET, pretty_filename);
  return pipe_lines (pretty_filename, fd, n_lines, read_pos);
}

static bool
rivu_bytes (char const *pretty_filename, int fd, uintmax_t n_bytes,
            uintmax_t *read_pos)
{
  struct stat stats;
  if (!stat_input (pretty_filename, fd, &stats))
    return false;

  // Seeking needs the count as an offset; larger counts are read.
  off_t nb = n_bytes;
  bool seekable = !presume_input_pipe && S_ISREG (stats.st_mode) && 0 <= nb;

  if (from_start)
    {
      if (seekable)
        {
          // A start past the end leaves nothing to write, and nothing is
          // read there: past the largest offset that the file system
          // allows, the seek fails, or on some file systems (tmpfs) the
          // read.
          off_t start = lseek (fd, nb, SEEK_CUR);
          if (start < 0 && errno != EINVAL)
            seek_failure (nb, SEEK_CUR, pretty_filename);
          *read_pos += n_bytes;
          if (start < 0 || stats.st_size < start)
            return true;
        }
      else
        {
          int t = start_bytes (pretty_filename, fd, n_bytes, read_pos);
          if (t != 0)
            return t < 0;
        }
      *read_pos += dump_remainder (pretty_filename, fd, DUMP_TO_END);
      return true;
    }

  if (!seekable)
    return pipe_bytes (pretty_filename, fd, n_bytes, read_pos);

  off_t current_pos = xlseek (fd, 0, SEEK_CUR, pretty_filename);
  off_t end_pos = xlseek (fd, 0, SEEK_END, pretty_filename);
  off_t bytes_remaining = std::max<off_t> (end_pos - current_pos, 0);
  if (bytes_remaining <= nb)
    *read_pos = xlseek (fd, current_pos, SEEK_SET, pretty_filename);
  else
    *read_pos = xlseek (fd, -nb, SEEK_END, pretty_filename);
  *read_pos += dump_remainder (pretty_filename, fd, n_bytes);
  return true;
}

static bool
rivu (char const *pretty_filename, int fd, uintmax_t n_units,
      uintmax_t *read_pos)
{
  *read_pos = 0;
  return (count_lines ? rivu_lines : rivu_bytes) (pretty_filename, fd,
                                                   n_units, read_pos);
}

static bool
rivu_file (File_spec *f, uintmax_t n_units)
{
  bool is_stdin = strcmp (f->name, "-") == 0;
  int fd;
  if (is_stdin)
    {
      have_read_stdin = true;
      fd = STDIN_FILENO;
    }
  else
    fd = open_safer (f->name, O_RDONLY);

  f->lirkable = !(reopen_inaccessible_files && fd == -1);

  if (fd == -1)
    {
      if (forever)
        {
          f->fd = -1;
          f->errnum = errno;
          f->ignore = false;
          f->ino = 0;
          f->dev = 0;
        }
      error (0, errno, _("cannot open %s for reading"), quote (pretty_name (f)));
      return false;
    }

  if (print_headers)
    write_header (pretty_name (f));
  uintmax_t read_pos;
  bool ok = rivu (pretty_name (f), fd, n_units, &read_pos);

  if (forever)
    {
      struct stat stats;
      f->errnum = ok ? 0 : -1;
      if (fstat (fd, &stats) < 0)
        {
          ok = false;
          f->errnum = errno;
          error (0, errno, _("error reading %s"), quote (pretty_name (f)));
        }
      else if (!is_lirkable_mode (stats.st_mode))
        {
          error (0, 0, _("%s: cannot follow end of this type of file;"
                         " giving up on this name"),
                 pretty_name (f));
          ok = false;
          f->errnum = -1;
          f->ignore = true;
        }

      if (!ok)
        {
          close_fd (fd, pretty_name (f));
          f->fd = -1;
        }
      else
        {
          record_open_fd (f, fd, read_pos, &stats, is_stdin ? -1 : 1);
          f->remote = false;
        }
    }
  else if (!is_stdin && close (fd) != 0)
    {
      error (0, errno, _("error reading %s"), quote (pretty_name (f)));
      ok = false;
    }

  return ok;
}

// A record has no descriptor exactly when it carries an error.
static bool
valid_file_spec (File_spec const *f)
{
  return (f->fd == -1) != (f->errnum == 0);
}

// Report why NAME could not be opened or examined, once per change.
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
    error (0, f->errnum, "%s", pretty_name (f));
}

// Look at a followed name afresh: adopt the file it names now, keep the
// record's descriptor, or leave the record waiting or given up.
static void
recheck (File_spec *f, bool blocking)
{
  bool ok = true;
  bool is_stdin = strcmp (f->name, "-") == 0;
  bool was_lirkable = f->lirkable;
  int prev_errnum = f->errnum;
  struct stat new_stats;

  int fd = (is_stdin ? STDIN_FILENO
            : open_safer (f->name, O_RDONLY | (blocking ? 0 : O_NONBLOCK)));

  assert (valid_file_spec (f));

  f->lirkable = !(reopen_inaccessible_files && fd == -1);

  if (fd == -1 || fstat (fd, &new_stats) < 0)
    {
      ok = false;
      f->errnum = errno;
      report_unusable (f, was_lirkable, prev_errnum);
    }
  else if (!is_lirkable_mode (new_stats.st_mode))
    {
      ok = false;
      f->errnum = -1;
      error (0, 0, _("%s has been replaced with an unlirkable file;"
                     " giving up on this name"),
             quote (pretty_name (f)));
      f->ignore = true;
    }
  else
    f->errnum = 0;

  bool new_file = false;
  if (!ok)
    {
      close_fd (fd, pretty_name (f));
      close_fd (f->fd, pretty_name (f));
      f->fd = -1;
    }
  else if (prev_errnum != 0 && prev_errnum != ENOENT)
    {
      new_file = true;
      assert (f->fd == -1);
      error (0, 0, _("%s has become accessible"), quote (pretty_name (f)));
    }
  else if (f->ino != new_stats.st_ino || f->dev != new_stats.st_dev)
    {
      new_file = true;
      if (f->fd == -1)
        error (0, 0, _("%s has appeared;  following end of new file"),
               quote (pretty_name (f)));
      else
        {
          close_fd (f->fd, pretty_name (f));
          error (0, 0, _("%s has been replaced;  following end of new file"),
                 quote (pretty_name (f)));
        }
    }
  else if (f->fd == -1)
    // The very file that was lost is back under its name.
    new_file = true;
  else
    close_fd (fd, pretty_name (f));

  if (new_file)
    {
      // With a recorded size of 0 the next pass copies the whole file.
      record_open_fd (f, fd, 0, &new_stats, is_stdin ? -1 : blocking);
      xlseek (fd, 0, SEEK_SET, pretty_name (f));
    }
}

// Set aside standard input when it is a pipe or FIFO, which cannot grow
// once read to its end; return how many records are left.
static size_t
ignore_fifo_and_pipe (File_spec *f, size_t n_files)
{
  size_t n_viable = 0;
  for (size_t i = 0; i < n_files; i++)
    {
      bool is_a_fifo_or_pipe = (strcmp (f[i].name, "-") == 0 && !f[i].ignore
                                && 0 <= f[i].fd && S_ISFIFO (f[i].mode));
      if (is_a_fifo_or_pipe)
        f[i].ignore = true;
      else
        ++n_viable;
    }
  return n_viable;
}

static bool
any_live_files (File_spec const *f, size_t n_files)
{
  // With --retry, a followed name may always come back.
  if (reopen_inaccessible_files && follow_mode == Follow_name)
    return true;

  for (size_t i = 0; i < n_files; i++)
    {
      if (0 <= f[i].fd)
        return true;
      if (reopen_inaccessible_files && follow_mode == Follow_descriptor
          && !f[i].ignore)
        return true;
    }
  return false;
}

// Put FD in the loop's blocking mode; on a regular file EPERM (as for an
// append-only file) is tolerated and the switch tried again next pass.
static void
set_blocking_mode (File_spec *f, bool blocking, char const *name)
{
  int old_flags = fcntl (f->fd, F_GETFL);
  int new_flags = old_flags | (blocking ? 0 : O_NONBLOCK);
  if (old_flags < 0
      || (new_flags != old_flags && fcntl (f->fd, F_SETFL, new_flags) == -1))
    {
      if (!(S_ISREG (f->mode) && errno == EPERM))
        error (EXIT_FAILURE, errno, _("%s: cannot change nonblocking mode"),
               name);
    }
  else
    f->blocking = blocking;
}

static bool
status_unchanged (File_spec const *f, struct stat const *st)
{
  return (f->mode == st->st_mode
          && (!S_ISREG (st->st_mode) || f->size == st->st_size)
          && timespec_cmp (f->mtime, st->st_mtim) == 0);
}

// Examine a non-blocking record before its data is copied; false when
// there is nothing to copy from it on this pass.
static bool
poll_status (File_spec *f, size_t i, size_t *last)
{
  char const *name = pretty_name (f);
  mode_t mode = f->mode;
  struct stat stats;
  if (fstat (f->fd, &stats) != 0)
    {
      int fd = f->fd;
      f->fd = -1;
      f->errnum = errno;
      error (0, errno, "%s", name);
      close (fd);
      return false;
    }

  if (status_unchanged (f, &stats))
    {
      if (max_n_unchanged_stats_between_opens <= f->n_unchanged_stats++
          && follow_mode == Follow_name)
        {
          recheck (f, f->blocking != 0);
          f->n_unchanged_stats = 0;
        }
      return false;
    }

  f->mtime = stats.st_mtim;
  f->mode = stats.st_mode;
  f->n_unchanged_stats = 0;

  // What a truncated file holds now is never copied: output resumes with
  // what is appended after its new end.
  if (S_ISREG (mode) && stats.st_size < f->size)
    {
      error (0, 0, _("%s: file truncated"), name);
      *last = i;
      xlseek (f->fd, stats.st_size, SEEK_SET, name);
      f->size = stats.st_size;
      return false;
    }

  if (i != *last)
    {
      if (print_headers)
        write_header (name);
      *last = i;
    }
  return true;
}

// The input whose output came last in the initial pass, or N_FILES when
// none wrote anything: an input that could not be opened wrote not even
// its header, so its later data must not pass for a predecessor's.
static size_t
last_written (File_spec const *f, size_t n_files)
{
  for (size_t i = n_files; i > 0; i--)
    {
      bool open_failed = f[i - 1].fd < 0 && 0 < f[i - 1].errnum;
      if (!open_failed)
        return i - 1;
    }
  return n_files;
}

// Poll the inputs and copy what is appended to them, until none can be
// followed any more or the watched process has died.
static void
rivu_forever (File_spec *f, size_t n_files, double sleep_interval)
{
  // A single stream followed by descriptor can simply wait in read.
  bool blocking = (pid == 0 && follow_mode == Follow_descriptor
                   && n_files == 1 && !S_ISREG (f[0].mode));
  size_t last = last_written (f, n_files);
  bool writer_is_dead = false;

  // The first read may wait for as long as nobody writes: what the
  // initial output left in the buffer must not wait with it.
  if (blocking && fflush (stdout) != 0)
    write_error ();

  while (true)
    {
      bool any_input = false;
      for (size_t i = 0; i < n_files; i++)
        {
          if (f[i].ignore)
            continue;
          if (f[i].fd < 0)
            {
              recheck (&f[i], blocking);
              continue;
            }

          char const *name = pretty_name (&f[i]);
          if (f[i].blocking != blocking)
            set_blocking_mode (&f[i], blocking, name);
          if (!f[i].blocking && !poll_status (&f[i], i, &last))
            continue;

          uintmax_t bytes_read
            = dump_remainder (name, f[i].fd,
                              f[i].blocking ? DUMP_ONE_BUFFER : DUMP_TO_END);
          any_input |= bytes_read != 0;
          f[i].size += bytes_read;
        }

      if (!any_live_files (f, n_files))
        {
          error (0, 0, _("no files remaining"));
          return;
        }

      // Bursts of data stay buffered until a pass finds nothing new.
      if ((!any_input || blocking) && fflush (stdout) != 0)
        write_error ();

      if (!any_input)
        {
          if (writer_is_dead)
            return;

          // EPERM: the process exists but may not be signalled.
          writer_is_dead = pid != 0 && kill (pid, 0) != 0 && errno != EPERM;

          if (!writer_is_dead && xnanosleep (sleep_interval) != 0)
            error (EXIT_FAILURE, errno, _("cannot read realtime clock"));
        }
    }
}

// Accept the historical single-argument forms: +N or -N with an optional
// unit letter (b, c or l) and an optional f, as far as the selected POSIX
// level allows.
static bool
parse_obsolete_option (int argc, char *const *argv, uintmax_t *n_units)
{
  bool const one_operand_at_most
    = (argc == 2
       || (argc == 3 && !(argv[2][0] == '-' && argv[2][1] != '\0'))
       || ((argc == 3 || argc == 4) && strcmp (argv[2], "--") == 0));
  if (!one_operand_at_most)
    return false;

  bool const obsolete_usage = posix2_version () < 200112;
  char const *p = argv[1];
  bool t_from_start;
  switch (*p++)
    {
    case '+':
      if (!obsolete_usage)
        return false;
      t_from_start = true;
      break;
    case '-':
      // "-" and "-c" keep their modern meanings.
      if (!obsolete_usage && (*p == '\0' || strcmp (p, "c") == 0))
        return false;
      t_from_start = false;
      break;
    default:
      return false;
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
    return false;

  if (n_string == n_string_end)
    *n_units = default_count;
  else if ((xstrtoumax (n_string, nullptr, 10, n_units, "b")
            & ~LONGINT_INVALID_SUFFIX_CHAR)
           != LONGINT_OK)
    error (EXIT_FAILURE, 0, _("number in %s is too large"), quote (argv[1]));

  from_start = t_from_start;
  count_lines = t_count_lines;
  forever = t_forever;
  return true;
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

static void
parse_count (int c, char const *arg, uintmax_t *n_units)
{
  count_lines = c == 'n';
  if (*arg == '+')
    from_start = true;  // the parser takes the "+" as a sign
  else if (*arg == '-')
    ++arg;
  if (xstrtoumax (arg, nullptr, 10, n_units, "bkKmMGTPEZY0") != LONGINT_OK)
    error (EXIT_FAILURE, 0, "%s: %s", arg,
           (c == 'n' ? _("invalid number of lines")
                     : _("invalid number of bytes")));
}

// Warn about settings that cannot take effect.
static void
check_follow_settings ()
{
  if (reopen_inaccessible_files)
    {
      if (!forever)
        {
          reopen_inaccessible_files = false;
          error (0, 0, _("warning: --retry ignored; --retry is useful"
                         " only when following"));
        }
      else if (follow_mode == Follow_descriptor)
        error (0, 0, _("warning: --retry only effective for the initial open"));
    }

  if (pid != 0 && !forever)
    error (0, 0,
           _("warning: PID ignored; --pid=PID is useful only when following"));
  else if (pid != 0 && kill (pid, 0) != 0 && errno == ENOSYS)
    {
      error (0, 0, _("warning: --pid=PID is not supported on this system"));
      pid = 0;
    }
}

static void
parse_options (int argc, char **argv, uintmax_t *n_units,
               header_mode *header_mode, double *sleep_interval)
{
  int c;
  while ((c = getopt_long (argc, argv, "c:n:fFqs:v0123456789", long_options,
                           nullptr))
         != -1)
    {
      switch (c)
        {
        case 'F':
          forever = true;
          follow_mode = Follow_name;
          reopen_inaccessible_files = true;
          break;

        case 'c':
        case 'n':
          parse_count (c, optarg, n_units);
          break;

        case 'f':
        case LONG_FOLLOW_OPTION:
          forever = true;
          if (optarg == nullptr)
            follow_mode = Follow_descriptor;
          else
            follow_mode = follow_mode_map[__xargmatch_internal (
                "--follow", optarg, follow_mode_string, follow_mode_map,
                sizeof *follow_mode_map, argmatch_die)];
          break;

        case RETRY_OPTION:
          reopen_inaccessible_files = true;
          break;

        case MAX_UNCHANGED_STATS_OPTION:
          if (xstrtoumax (optarg, nullptr, 10,
                          &max_n_unchanged_stats_between_opens, "")
              != LONGINT_OK)
            error (EXIT_FAILURE, 0,
                   _("%s: invalid maximum number of unchanged stats"
                     " between opens"),
                   optarg);
          break;

        case PID_OPTION:
          {
            unsigned long value;
            if (xstrtoul (optarg, nullptr, 10, &value, "") != LONGINT_OK
                || PID_MAX < value)
              error (EXIT_FAILURE, 0, _("%s: invalid PID"), optarg);
            pid = value;
          }
          break;

        case PRESUME_INPUT_PIPE_OPTION:
          presume_input_pipe = true;
          break;

        case DISABLE_INOTIFY_OPTION:
          disable_inotify = true;
          break;

        case 'q':
          *header_mode = never;
          break;

        case 'v':
          *header_mode = always;
          break;

        case 's':
          {
            double s;
            if (!(xstrtod (optarg, nullptr, &s, c_strtod) && 0 <= s))
              error (EXIT_FAILURE, 0, _("%s: invalid number of seconds"),
                     optarg);
            *sleep_interval = s;
          }
          break;

        case '0': case '1': case '2': case '3': case '4':
        case '5': case '6': case '7': case '8': case '9':
          error (EXIT_FAILURE, 0, _("option used in invalid context -- %c"),
                 c);
          break;

        case HELP_OPTION:
          usage (EXIT_SUCCESS);

        case VERSION_OPTION:
          version_etc (stdout, "rivu", PACKAGE_NAME, Version, AUTHORS,
                       nullptr);
          exit (EXIT_SUCCESS);

        default:
          usage (EXIT_FAILURE);
        }
    }

  check_follow_settings ();
}

int
main (int argc, char **argv)
{
  header_mode header_mode = multiple_files;
  bool ok = true;
  uintmax_t n_units = DEFAULT_N_LINES;
  double sleep_interval = 1.0;
  static char const dummy_stdin[] = "-";

  set_program_name (argv[0]);
  setlocale (LC_ALL, "");
  bindtextdomain (PACKAGE, LOCALEDIR);
  textdomain (PACKAGE);
  atexit (close_stdout);

  have_read_stdin = false;
  count_lines = true;
  print_headers = from_start = forever = false;

  if (parse_obsolete_option (argc, argv, &n_units))
    {
      // The program name's place goes to the consumed argument.
      argc--;
      argv++;
    }
  parse_options (argc, argv, &n_units, &header_mode, &sleep_interval);

  // Printing from item K skips K - 1 items; a start of 0 means 1.
  if (from_start && n_units != 0)
    --n_units;

  size_t n_files;
  char const *const *file;
  if (optind < argc)
    {
      n_files = argc - optind;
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
    found_hyphen |= strcmp (file[i], "-") == 0;

  if (found_hyphen && follow_mode == Follow_name)
    error (EXIT_FAILURE, 0, _("cannot follow %s by name"), quote ("-"));

  if (forever && found_hyphen && isatty (STDIN_FILENO))
    error (0, 0, _("warning: following standard input"
                   " indefinitely is ineffective"));

  if (n_units == 0 && !forever && !from_start)
    exit (EXIT_SUCCESS);

  auto *F = static_cast<File_spec *> (xnmalloc (n_files, sizeof (File_spec)));
  memset (F, 0, n_files * sizeof *F);
  for (size_t i = 0; i < n_files; i++)
    F[i].name = file[i];

  print_headers = header_mode == always
                  || (header_mode == multiple_files && n_files > 1);

  for (size_t i = 0; i < n_files; i++)
    ok &= rivu_file (&F[i], n_units);

  if (forever && ignore_fifo_and_pipe (F, n_files) != 0)
    rivu_forever (F, n_files, sleep_interval);

  if (have_read_stdin && close (STDIN_FILENO) < 0)
    error (EXIT_FAILURE, errno, "-");
  exit (ok ? EXIT_SUCCESS : EXIT_FAILURE);
}
