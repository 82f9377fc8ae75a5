// How a number with a multiplier suffix reads, stated a second time and
// independently of the parser, so that the fuzz targets can check
// xstrtoumax and xstrtoul (and the options built on them) against it.
#pragma once

#include "lib/xstrtol.h"

#include <cctype>
#include <cinttypes>
#include <cstdint>
#include <cstring>

struct suffixed_reading
{
  strtol_error err;
  uintmax_t value;  // meaningless for LONGINT_INVALID
  size_t end;       // offset after the consumed text
};

// The value of the digit C, or 99 for a byte that is no digit at all.
inline int
digit_value (unsigned char c)
{
  if ('0' <= c && c <= '9')
    return c - '0';
  if ('a' <= c && c <= 'z')
    return c - 'a' + 10;
  if ('A' <= c && c <= 'Z')
    return c - 'A' + 10;
  return 99;
}

inline bool
in_list (char const *list, char c)
{
  return c != '\0' && strchr (list, c) != nullptr;
}

// What the letter C multiplies by, as a count of factors of BASE
// (*POWER) or a plain factor (*FACTOR); false for a letter that has no
// multiplier.
inline bool
multiplier (char c, int *factor, int *power)
{
  *factor = 1;
  *power = 0;
  static char const powers[] = "kmgtpezy";
  switch (c)
    {
    case 'b': *factor = 512; return true;
    case 'B': *factor = 1024; return true;
    case 'c': return true;
    case 'w': *factor = 2; return true;
    case 'P': case 'E': case 'Z': case 'Y':
    case 'k': case 'K': case 'm': case 'M':
    case 'g': case 'G': case 't': case 'T':
      *power = strchr (powers, tolower (c)) - powers + 1;
      return true;
    default:
      return false;
    }
}

// Whether the C library reads C23's binary prefix, "0b" or "0B", in bases
// 0 and 2, as it reads "0x" in bases 0 and 16: glibc does from 2.38 on
// (Debian 13) in a program built with GNU features, as every C++ program
// is; glibc 2.36 (Debian 12) reads the "0" alone.
inline bool
reads_binary_prefix ()
{
  static bool const reads = [] {
    char *end;
    strtoumax ("0b1", &end, 2);
    return *end == '\0';
  }();
  return reads;
}

// S read as a number in STROL_BASE, with the multiplier suffixes of
// VALID (null: any trailing text, unread), saturating at MAX.
inline suffixed_reading
read_suffixed (char const *s, int strtol_base, char const *valid,
               uintmax_t max)
{
  using wide = unsigned __int128;
  auto saturated = [max] (wide v) { return v > max ? wide (max) + 1 : v; };

  size_t i = 0;
  while (isspace (static_cast<unsigned char> (s[i])))
    i++;
  // Negative numbers, and bases that the platform refuses.
  if (s[i] == '-' || strtol_base == 1)
    return { LONGINT_INVALID, 0, 0 };
  if (s[i] == '+')
    i++;
  int base = strtol_base;
  if ((base == 0 || base == 16) && s[i] == '0'
      && (s[i + 1] == 'x' || s[i + 1] == 'X')
      && digit_value (s[i + 2]) < 16)
    {
      base = 16;
      i += 2;
    }
  else if ((base == 0 || base == 2) && reads_binary_prefix () && s[i] == '0'
           && (s[i + 1] == 'b' || s[i + 1] == 'B')
           && digit_value (s[i + 2]) < 2)
    {
      base = 2;
      i += 2;
    }
  else if (base == 0)
    base = s[i] == '0' ? 8 : 10;

  size_t digits = i;
  wide value = 0;
  while (digit_value (s[i]) < base)
    value = saturated (value * base + digit_value (s[i++]));

  int err = LONGINT_OK;
  if (i == digits)
    {
      // Nothing converted: only a bare suffix at the very start counts.
      if (valid == nullptr || !in_list (valid, s[0]))
        return { LONGINT_INVALID, 0, 0 };
      value = 1;
      i = 0;
    }
  else if (value > max)
    err = LONGINT_OVERFLOW;

  if (valid != nullptr && s[i] != '\0')
    {
      int factor, power;
      if (!in_list (valid, s[i]) || !multiplier (s[i], &factor, &power))
        err |= LONGINT_INVALID_SUFFIX_CHAR;
      else
        {
          size_t letters = 1;
          int power_base = 1024;
          if (strchr (valid, '0') != nullptr)
            {
              if (s[i + 1] == 'i' && s[i + 2] == 'B')
                letters = 3;
              else if (s[i + 1] == 'B' || s[i + 1] == 'D')
                {
                  letters = 2;
                  power_base = 1000;
                }
            }
          value = saturated (value * factor);
          while (power-- > 0)
            value = saturated (value * power_base);
          if (value > max)
            err |= LONGINT_OVERFLOW;
          i += letters;
          if (s[i] != '\0')
            err |= LONGINT_INVALID_SUFFIX_CHAR;
        }
    }
  uintmax_t stored = value > max ? max : uintmax_t (value);
  return { static_cast<strtol_error> (err), stored, i };
}
