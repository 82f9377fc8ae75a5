// Unsigned numbers with an optional multiplier suffix ("5k", "2MB"), checked
// for overflow, as the user writes counts and sizes.
#pragma once

#include <cstdint>

// The outcome of a conversion; the two middle values combine as bits.
enum strtol_error
{
  LONGINT_OK = 0,
  // The value does not fit; the type's maximum is stored.
  LONGINT_OVERFLOW = 1,
  // Text after the number is not an accepted suffix.
  LONGINT_INVALID_SUFFIX_CHAR = 2,
  LONGINT_INVALID_SUFFIX_CHAR_WITH_OVERFLOW = 3,
  // No number at all, or a negative one; nothing is stored.
  LONGINT_INVALID = 4,
};

// Convert S in STRTOL_BASE into *VAL.  The letters of VALID_SUFFIXES are
// accepted as multipliers after the number; a "0" among them also allows
// the "B", "D" and "iB" second parts that choose powers of 1000 or 1024.
// A null VALID_SUFFIXES accepts any trailing text unread.  When PTR is
// not null it receives the end of the consumed text.
strtol_error xstrtoumax (char const *s, char **ptr, int strtol_base,
                         uintmax_t *val, char const *valid_suffixes);
strtol_error xstrtoul (char const *s, char **ptr, int strtol_base,
                       unsigned long *val, char const *valid_suffixes);
