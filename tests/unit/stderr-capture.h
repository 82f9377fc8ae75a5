// Capture what a piece of code writes to standard error.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <unistd.h>

// What F writes to standard error, run in this process.
template <typename F>
std::string
stderr_of (F f)
{
  FILE *tmp = tmpfile ();
  if (tmp == nullptr)
    {
      ADD_FAILURE () << "cannot create a file to capture standard error";
      return {};
    }
  fflush (stderr);
  int saved = dup (STDERR_FILENO);
  dup2 (fileno (tmp), STDERR_FILENO);
  f ();
  fflush (stderr);
  dup2 (saved, STDERR_FILENO);
  close (saved);

  std::string text;
  rewind (tmp);
  char buf[256];
  size_t n;
  while ((n = fread (buf, 1, sizeof buf, tmp)) != 0)
    text.append (buf, n);
  fclose (tmp);
  return text;
}
