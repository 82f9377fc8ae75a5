// Locales that the tests compile for themselves: the machine may lack
// them, and the host's compiled locales cannot be read by a program for a
// machine of the other byte order that runs under an emulator.
#pragma once

#include <bit>
#include <cstdlib>
#include <string>

// Compile the locale NAME ("de_DE.UTF-8": the locale de_DE with the
// charmap UTF-8) into DIR, for LOCPATH, in the byte order of the machine
// the tests run on.  True when localedef succeeded.
inline bool
compile_locale (std::string const &dir, std::string const &name)
{
  std::string::size_type dot = name.find ('.');
  std::string command
      = std::string ("localedef ")
        + (std::endian::native == std::endian::big ? "--big-endian"
                                                   : "--little-endian")
        + " -i " + name.substr (0, dot) + " -f " + name.substr (dot + 1)
        + " " + dir + "/" + name + " >/dev/null 2>&1";
  return system (command.c_str ()) == 0;
}
