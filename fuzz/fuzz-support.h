// What the fuzz targets share: reporting a broken property, the locales
// they run in, and streams that swallow what the code under test prints.
#pragma once

#include <clocale>
#include <sanitizer/lsan_interface.h>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <cstdint>
#include <string>
#include <string_view>
#include <unistd.h>

// Report a broken property on the real standard error and abort, which
// libFuzzer records as a crash with the input that caused it.
[[noreturn]] __attribute__ ((format (printf, 1, 2))) inline void
violation (char const *format, ...)
{
  va_list args;
  va_start (args, format);
  vdprintf (STDERR_FILENO, format, args);
  va_end (args);
  dprintf (STDERR_FILENO, "\n");
  abort ();
}

// The locale NAME, which must exist: scripts/fuzz makes the ones that a
// system lacks under build-fuzz/locale and points LOCPATH there.
inline locale_t
need_locale (char const *name)
{
  // newlocale never frees the search path it builds from LOCPATH.
  __lsan_disable ();
  locale_t loc = newlocale (LC_ALL_MASK, name, nullptr);
  __lsan_enable ();
  if (loc == nullptr)
    {
      dprintf (STDERR_FILENO,
               "the locale %s is missing; scripts/fuzz makes it under"
               " build-fuzz/locale (LOCPATH=build-fuzz/locale)\n",
               name);
      exit (EXIT_FAILURE);
    }
  return loc;
}

// The fuzz input as a null-terminated string, cut at its first null byte.
inline std::string
input_text (uint8_t const *data, size_t size)
{
  std::string s (reinterpret_cast<char const *> (data), size);
  s.resize (strlen (s.c_str ()));
  return s;
}

// The input split at its null bytes.
inline std::string_view
next_field (std::string_view *rest)
{
  size_t end = rest->find ('\0');
  std::string_view field = rest->substr (0, end);
  rest->remove_prefix (end == rest->npos ? rest->size () : end + 1);
  return field;
}

// The standard streams as the library sees them; the targets point them
// at a sink (or a memory stream) around each call, while libFuzzer and
// the sanitizers keep writing to the real descriptors.
struct standard_streams
{
  FILE *out;
  FILE *err;
};

inline standard_streams
swap_standard_streams (standard_streams replacement)
{
  standard_streams previous = { stdout, stderr };
  stdout = replacement.out;
  stderr = replacement.err;
  return previous;
}

inline FILE *
null_stream ()
{
  static FILE *sink = fopen ("/dev/null", "w");
  if (sink == nullptr)
    violation ("cannot open /dev/null");
  return sink;
}
