// Temporary directories and files for tests.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

// A private directory, removed with everything in it.
struct temp_dir
{
  std::string path;

  temp_dir ()
  {
    char name[] = "/tmp/rivu-test-XXXXXX";
    if (mkdtemp (name) != nullptr)
      path = name;
  }
  ~temp_dir ()
  {
    if (!path.empty ())
      std::filesystem::remove_all (path);
  }
};

inline bool
write_file (std::string const &file, char const *contents)
{
  FILE *fp = fopen (file.c_str (), "w");
  if (fp == nullptr)
    return false;
  bool ok = fputs (contents, fp) != EOF;
  return fclose (fp) == 0 && ok;
}
