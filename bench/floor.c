/* The floor that bench/run measures rivu against: the least a program can
   do for each job, reading in blocks of 1024 bytes and writing through
   stdio, as rivu does.

     floor count [FILE]   count the newlines of FILE (or standard input)
     floor copy FILE      copy FILE to standard output
     floor start FILE     set the locale and read FILE: the cost of starting
     floor follow SECONDS FILE...
                          open every FILE, then poll them for ever: one
                          fstat per file, then a pause of SECONDS

   Plain C with nothing but libc, so that no start-up cost hides in it.  */

#include <fcntl.h>
#include <locale.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

enum { BLOCK = 1024 };

/* Follow the N_FILES FILES as an idle follow does: each pass makes one
   fstat per descriptor and pauses for SECONDS.  Returns only on a
   failure.  */
static int
follow (char const *seconds, int n_files, char **files)
{
  char *end;
  double interval = strtod (seconds, &end);
  if (end == seconds || *end != '\0' || !(0 <= interval && interval < 1e9))
    {
      fprintf (stderr, "floor: invalid interval '%s'\n", seconds);
      return 2;
    }
  struct timespec pause;
  pause.tv_sec = (time_t) interval;
  pause.tv_nsec = (long) ((interval - pause.tv_sec) * 1e9);

  int *fds = malloc (n_files * sizeof *fds);
  if (!fds)
    {
      perror ("malloc");
      return 1;
    }
  for (int i = 0; i < n_files; i++)
    if ((fds[i] = open (files[i], O_RDONLY)) < 0)
      {
        perror (files[i]);
        return 1;
      }
  while (1)
    {
      struct stat st;
      for (int i = 0; i < n_files; i++)
        if (fstat (fds[i], &st) != 0)
          {
            perror (files[i]);
            return 1;
          }
      nanosleep (&pause, NULL);
    }
}

int
main (int argc, char **argv)
{
  char const *mode = argc > 1 ? argv[1] : "";
  if (strcmp (mode, "follow") == 0 && argc > 3)
    return follow (argv[2], argc - 3, argv + 3);
  int count = strcmp (mode, "count") == 0;
  int copy = strcmp (mode, "copy") == 0;
  if (!count && !copy && strcmp (mode, "start") != 0)
    {
      fputs ("usage: floor count|copy|start [FILE]\n"
             "       floor follow SECONDS FILE...\n", stderr);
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
