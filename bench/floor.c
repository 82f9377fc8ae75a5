/* The floor that bench/run measures rivu against: the least a program can
   do for each job, reading in blocks of 1024 bytes and writing through
   stdio, as rivu does.

     floor count [FILE]   count the newlines of FILE (or standard input)
     floor copy FILE      copy FILE to standard output
     floor start FILE     set the locale and read FILE: the cost of starting

   Plain C with nothing but libc, so that no start-up cost hides in it.  */

#include <fcntl.h>
#include <locale.h>
#include <stdio.h>
#include <string.h>
#include <unistd.h>

enum { BLOCK = 1024 };

int
main (int argc, char **argv)
{
  char const *mode = argc > 1 ? argv[1] : "";
  int count = strcmp (mode, "count") == 0;
  int copy = strcmp (mode, "copy") == 0;
  if (!count && !copy && strcmp (mode, "start") != 0)
    {
      fputs ("usage: floor count|copy|start [FILE]\n", stderr);
      return 2;
    }
  if (!count && !copy)
    setlocale (LC_ALL, "");

  char const *name = argc > 2 ? argv[2] : "-";
  int fd = strcmp (name, "-") == 0 ? STDIN_FILENO : open (name, O_RDONLY);
  if (fd < 0)
    {
      perror (name);
      return 1;
    }

  char buf[BLOCK];
  unsigned long long newlines = 0;
  ssize_t n;
  while ((n = read (fd, buf, sizeof buf)) > 0)
    if (count)
      {
        char const *end = buf + n;
        for (char const *p = buf; (p = memchr (p, '\n', end - p)); p++)
          newlines++;
      }
    else if (copy && fwrite (buf, 1, n, stdout) != (size_t) n)
      break;
  if (n < 0)
    {
      perror (name);
      return 1;
    }
  if (count)
    printf ("%llu\n", newlines);
  if (fclose (stdout) != 0)
    {
      perror ("write");
      return 1;
    }
  return 0;
}
