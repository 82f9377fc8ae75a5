// rivu: write the last part of each input to standard output.

#include "closeout.h"
#include "error.h"
#include "gettext.h"
#include "offtostr.h"
#include "open-safer.h"
#include "progname.h"
#include "quotearg.h"
#include "safe-read.h"
#include "xmalloc.h"

#include <algorithm>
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
#include <stdio_ext.h>
#include <sys/stat.h>
#include <unistd.h>

#ifndef LOCALEDIR
#error "LOCALEDIR must name the message-catalog directory"
#endif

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
static bool reopen_inaccessible_files;
static bool print_headers;
static bool presume_input_pipe;
static bool have_read_stdin;

// Options accepted until the whole command line is parsed: -n K.
static void
parse_options (int argc, char **argv, uintmax_t *n_units)
{
  int c;
  while ((c = getopt (argc, argv, "n:")) != -1)
    {
      if (c != 'n')
        exit (EXIT_FAILURE);
      char *end;
      errno = 0;
      *n_units = strtoumax (optarg, &end, 10);
      if (errno != 0 || end == optarg || *end != '\0')
        error (EXIT_FAILURE, 0, "%s: %s", optarg, _("invalid number of lines"));
    }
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

static void
xwrite_stdout (char const *buffer, size_t n_bytes)
{
  if (n_bytes > 0 && fwrite (buffer, 1, n_bytes, stdout) == 0)
    {
      // Drop what cannot be written, so that the failure is reported
      // here alone and not again by the flush before the message or by
      // the check at exit.
      int saved_errno = errno;
      __fpurge (stdout);
      clearerr (stdout);
      error (EXIT_FAILURE, saved_errno, _("write error"));
    }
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

static off_t
xlseek (int fd, off_t offset, int whence, char const *filename)
{
  off_t new_offset = lseek (fd, offset, whence);
  if (0 <= new_offset)
    return new_offset;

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

// A block of a stream's last lines.
struct linebuffer
{
  char buffer[READ_BLOCK];
  size_t nbytes;
  size_t nlines;
  linebuffer *next;
};
using LBUFFER = linebuffer;

template <typename Node>
static Node *
new_node ()
{
  return static_cast<Node *> (xmalloc (sizeof (Node)));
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

// Write the last N_LINES of the list from FIRST, which holds TOTAL_LINES.
static void
write_last_lines (LBUFFER const *first, size_t total_lines, uintmax_t n_lines)
{
  LBUFFER const *b = first;
  for (; total_lines - b->nlines > n_lines; b = b->next)
    total_lines -= b->nlines;

  char const *beg = b->buffer;
  char const *buffer_end = b->buffer + b->nbytes;
  for (uintmax_t j = total_lines > n_lines ? total_lines - n_lines : 0; j; --j)
    beg = static_cast<char const *> (memchr (beg, '\n', buffer_end - beg)) + 1;
  xwrite_stdout (beg, buffer_end - beg);

  for (b = b->next; b != nullptr; b = b->next)
    xwrite_stdout (b->buffer, b->nbytes);
}

// The last N_LINES of a stream, read to its end once while only the
// blocks that may still be written are kept.
static bool
pipe_lines (char const *pretty_filename, int fd, uintmax_t n_lines,
            uintmax_t *read_pos)
{
  size_t total_lines = 0;
  LBUFFER *first = new_node<LBUFFER> ();
  LBUFFER *last = first;
  first->nbytes = first->nlines = 0;
  first->next = nullptr;
  LBUFFER *tmp = new_node<LBUFFER> ();

  size_t n_read;
  while ((n_read = safe_read (fd, tmp->buffer, READ_BLOCK)) != 0
         && n_read != READ_FAILED)
    {
      tmp->nbytes = n_read;
      *read_pos += n_read;
      tmp->nlines = count_newlines (tmp->buffer, n_read);
      tmp->next = nullptr;
      total_lines += tmp->nlines;

      // Short reads share the last block, so that a slow writer does
      // not cost a block per read.
      if (tmp->nbytes + last->nbytes < READ_BLOCK)
        {
          memcpy (&last->buffer[last->nbytes], tmp->buffer, tmp->nbytes);
          last->nbytes += tmp->nbytes;
          last->nlines += tmp->nlines;
        }
      else
        {
          last = last->next = tmp;
          if (total_lines - first->nlines > n_lines)
            {
              tmp = first;
              total_lines -= first->nlines;
              first = first->next;
            }
          else
            tmp = new_node<LBUFFER> ();
        }
    }
  free (tmp);

  bool ok = true;
  if (n_read == READ_FAILED)
    {
      error (0, errno, _("error reading %s"), quote (pretty_filename));
      ok = false;
    }
  else if (last->nbytes != 0 && n_lines != 0)
    {
      // An unterminated last line counts as a line.
      if (last->buffer[last->nbytes - 1] != '\n')
        {
          ++last->nlines;
          ++total_lines;
        }
      write_last_lines (first, total_lines, n_lines);
    }

  free_nodes (first);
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

static bool
rivu_lines (char const *pretty_filename, int fd, uintmax_t n_lines,
            uintmax_t *read_pos)
{
  struct stat stats;
  if (fstat (fd, &stats) != 0)
    {
      error (0, errno, _("cannot fstat %s"), quote (pretty_filename));
      return false;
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
rivu (char const *pretty_filename, int fd, uintmax_t n_units,
      uintmax_t *read_pos)
{
  *read_pos = 0;
  return rivu_lines (pretty_filename, fd, n_units, read_pos);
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

int
main (int argc, char **argv)
{
  header_mode header_mode = multiple_files;
  bool ok = true;
  uintmax_t n_units = 10;
  static char const dummy_stdin[] = "-";

  set_program_name (argv[0]);
  setlocale (LC_ALL, "");
  bindtextdomain ("voravaz", LOCALEDIR);
  textdomain ("voravaz");
  atexit (close_stdout);

  have_read_stdin = false;
  count_lines = true;
  print_headers = from_start = forever = false;

  parse_options (argc, argv, &n_units);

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

  if (have_read_stdin && close (STDIN_FILENO) < 0)
    error (EXIT_FAILURE, errno, "-");
  exit (ok ? EXIT_SUCCESS : EXIT_FAILURE);
}
