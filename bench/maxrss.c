/* Run a command and write the peak resident memory of that command alone,
   in KiB, on standard error once it has ended.  The exit status is the
   command's, or 128 plus the number of the signal that ended it, so that a
   command stopped on purpose can be told from one that failed.

   A command that bench/run started itself would report at least the peak
   of the interpreter, which the kernel carries across exec; forked from
   this small program, it starts from almost nothing.  */

#include <stdio.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

int
main (int argc, char **argv)
{
  if (argc < 2)
    {
      fputs ("usage: maxrss COMMAND [ARG...]\n", stderr);
      return 2;
    }
  pid_t pid = fork ();
  if (pid < 0)
    {
      perror ("fork");
      return 1;
    }
  if (pid == 0)
    {
      execvp (argv[1], argv + 1);
      perror (argv[1]);
      _exit (127);
    }
  int status;
  struct rusage usage;
  if (wait4 (pid, &status, 0, &usage) < 0)
    {
      perror ("wait4");
      return 1;
    }
  fprintf (stderr, "%ld\n", usage.ru_maxrss);
  return WIFEXITED (status) ? WEXITSTATUS (status) : 128 + WTERMSIG (status);
}
