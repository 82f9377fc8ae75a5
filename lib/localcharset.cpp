#include "lib/localcharset.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <langinfo.h>
#include <unistd.h>

#ifndef LIBDIR
#error "LIBDIR must name the directory of the installed charset.alias"
#endif

// The longest word of charset.alias that is taken.
constexpr size_t ALIAS_WORD_MAX = 50;

// Pairs of null-terminated words (name, then its replacement), ended by an
// empty word; null until first use.
static char const *charset_aliases;

static bool
is_blank (int c)
{
  return c == ' ' || ('\t' <= c && c <= '\r');
}

// Skips blanks and returns the next byte, left unread.
static int
skip_blanks (FILE *fp)
{
  int c;
  while ((c = getc (fp)) != EOF && is_blank (c))
    continue;
  return ungetc (c, fp);
}

static void
skip_line (FILE *fp)
{
  int c;
  while ((c = getc (fp)) != EOF && c != '\n')
    continue;
}

// Reads the word that starts at the next byte into WORD, which has room
// for ALIAS_WORD_MAX bytes and a null byte.  Returns the word's full
// length, which exceeds ALIAS_WORD_MAX when the word had to be cut.
static size_t
read_word (FILE *fp, char *word)
{
  size_t len = 0;
  int c;
  while ((c = getc (fp)) != EOF && !is_blank (c))
    {
      if (len < ALIAS_WORD_MAX)
        word[len] = c;
      len++;
    }
  word[len < ALIAS_WORD_MAX ? len : ALIAS_WORD_MAX] = '\0';
  return len;
}

// A growing table of alias pairs.  It is built with plain malloc and
// realloc: running out of memory here only costs the aliases.
struct alias_table
{
  char *data;
  size_t len;
};

static bool
add_alias (alias_table &t, char const *name, char const *target)
{
  size_t name_size = strlen (name) + 1;
  size_t target_size = strlen (target) + 1;
  size_t len = t.len + name_size + target_size;
  auto *data = static_cast<char *> (realloc (t.data, len + 1));
  if (data == nullptr)
    return false;
  memcpy (data + t.len, name, name_size);
  memcpy (data + t.len + name_size, target, target_size);
  data[len] = '\0';
  t.data = data;
  t.len = len;
  return true;
}

// Reads "NAME TARGET" pairs up to the end or the first lone word; "#"
// where a pair would start comments out the rest of the line.
static char const *
read_alias_pairs (FILE *fp)
{
  alias_table t = { nullptr, 0 };
  char name[ALIAS_WORD_MAX + 1];
  char target[ALIAS_WORD_MAX + 1];
  int c;
  while ((c = skip_blanks (fp)) != EOF)
    {
      if (c == '#')
        {
          skip_line (fp);
          continue;
        }
      size_t name_len = read_word (fp, name);
      skip_blanks (fp);
      size_t target_len = read_word (fp, target);
      if (target_len == 0)
        break;
      // Cutting a word would pair the rest of it with the next one.
      if (ALIAS_WORD_MAX < name_len || ALIAS_WORD_MAX < target_len)
        continue;
      if (!add_alias (t, name, target))
        {
          free (t.data);
          return "";
        }
    }
  return t.data != nullptr ? t.data : "";
}

// The alias file's name, in memory from malloc, or null.
static char *
alias_file_name ()
{
  char const *dir = getenv ("CHARSETALIASDIR");
  if (dir == nullptr || *dir == '\0')
    dir = LIBDIR;
  size_t dir_len = strlen (dir);
  bool slash = dir_len == 0 || dir[dir_len - 1] != '/';
  static char const base[] = "charset.alias";
  auto *file = static_cast<char *> (malloc (dir_len + slash + sizeof base));
  if (file != nullptr)
    {
      memcpy (file, dir, dir_len);
      if (slash)
        file[dir_len] = '/';
      memcpy (file + dir_len + slash, base, sizeof base);
    }
  return file;
}

static char const *
read_charset_aliases ()
{
  char *file = alias_file_name ();
  if (file == nullptr)
    return "";
  int fd = open (file, O_RDONLY);
  free (file);
  if (fd < 0)
    return "";
  FILE *fp = fdopen (fd, "r");
  if (fp == nullptr)
    {
      close (fd);
      return "";
    }
  char const *aliases = read_alias_pairs (fp);
  fclose (fp);
  return aliases;
}

char const *
locale_charset ()
{
  char const *codeset = nl_langinfo (CODESET);
  if (codeset == nullptr)
    codeset = "";

  if (charset_aliases == nullptr)
    charset_aliases = read_charset_aliases ();
  for (char const *p = charset_aliases; *p != '\0';)
    {
      char const *target = p + strlen (p) + 1;
      if (strcmp (codeset, p) == 0 || strcmp (p, "*") == 0)
        {
          codeset = target;
          break;
        }
      p = target + strlen (target) + 1;
    }

  return *codeset != '\0' ? codeset : "ASCII";
}
