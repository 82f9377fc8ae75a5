#include "lib/xstrtol.h"

#include <cassert>
#include <cctype>
#include <cerrno>
#include <cinttypes>
#include <cstdlib>
#include <cstring>
#include <limits>

static strtol_error
operator| (strtol_error a, strtol_error b)
{
  return static_cast<strtol_error> (static_cast<int> (a) | b);
}

// Multiply *X by SCALE_FACTOR, saturating at the type's maximum.
template <typename T>
static strtol_error
bkm_scale (T *x, int scale_factor)
{
  T const max = std::numeric_limits<T>::max ();
  if (max / scale_factor < *x)
    {
      *x = max;
      return LONGINT_OVERFLOW;
    }
  *x *= scale_factor;
  return LONGINT_OK;
}

// Once saturated the value stays at the maximum, so the overflow of any
// step is the overflow of the whole.
template <typename T>
static strtol_error
bkm_scale_by_power (T *x, int base, int power)
{
  strtol_error err = LONGINT_OK;
  while (power-- != 0)
    err = err | bkm_scale (x, base);
  return err;
}

// Apply the suffix at *P to *X and step *P over it.  A letter that is not
// accepted is left where it is.
template <typename T>
static strtol_error
scale_by_suffix (T *x, char **p, char const *valid_suffixes)
{
  char const *suffix = *p;
  if (strchr (valid_suffixes, *suffix) == nullptr)
    return LONGINT_INVALID_SUFFIX_CHAR;

  int base = 1024;
  int suffixes = 1;
  if (strchr (valid_suffixes, '0') != nullptr)
    {
      if (suffix[1] == 'i' && suffix[2] == 'B')
        suffixes = 3;
      else if (suffix[1] == 'B' || suffix[1] == 'D')
        {
          base = 1000;
          suffixes = 2;
        }
    }

  strtol_error overflow;
  switch (*suffix)
    {
    case 'b': overflow = bkm_scale (x, 512); break;
    case 'B': overflow = bkm_scale (x, 1024); break;
    case 'c': overflow = LONGINT_OK; break;
    case 'w': overflow = bkm_scale (x, 2); break;
    case 'k': case 'K': overflow = bkm_scale_by_power (x, base, 1); break;
    case 'm': case 'M': overflow = bkm_scale_by_power (x, base, 2); break;
    case 'g': case 'G': overflow = bkm_scale_by_power (x, base, 3); break;
    case 't': case 'T': overflow = bkm_scale_by_power (x, base, 4); break;
    case 'P': overflow = bkm_scale_by_power (x, base, 5); break;
    case 'E': overflow = bkm_scale_by_power (x, base, 6); break;
    case 'Z': overflow = bkm_scale_by_power (x, base, 7); break;
    case 'Y': overflow = bkm_scale_by_power (x, base, 8); break;
    default: return LONGINT_INVALID_SUFFIX_CHAR;
    }

  *p += suffixes;
  if (**p != '\0')
    overflow = overflow | LONGINT_INVALID_SUFFIX_CHAR;
  return overflow;
}

// The conversion behind both public functions; CONVERT is the platform's
// parser for T.
template <typename T, T (*convert) (char const *, char **, int)>
static strtol_error
xstrtol (char const *s, char **ptr, int strtol_base, T *val,
         char const *valid_suffixes)
{
  assert (0 <= strtol_base && strtol_base <= 36);

  char *t_ptr;
  char **p = ptr != nullptr ? ptr : &t_ptr;

  // The platform parser would accept a minus sign and negate the value.
  char const *q = s;
  while (isspace (static_cast<unsigned char> (*q)))
    q++;
  if (*q == '-')
    return LONGINT_INVALID;

  // The platform refuses a base of 1 and leaves the end position unset.
  if (strtol_base == 1)
    return LONGINT_INVALID;

  strtol_error err = LONGINT_OK;
  errno = 0;
  T tmp = convert (s, p, strtol_base);
  if (*p == s)
    {
      // No digits, which musl reports with EINVAL and glibc does not.  A
      // bare suffix such as "K" stands for one unit of it.
      if (valid_suffixes != nullptr && **p != '\0'
          && strchr (valid_suffixes, **p) != nullptr)
        tmp = 1;
      else
        return LONGINT_INVALID;
    }
  else if (errno == ERANGE)
    err = LONGINT_OVERFLOW;

  if (valid_suffixes != nullptr && **p != '\0')
    err = err | scale_by_suffix (&tmp, p, valid_suffixes);
  *val = tmp;
  return err;
}

strtol_error
xstrtoumax (char const *s, char **ptr, int strtol_base, uintmax_t *val,
            char const *valid_suffixes)
{
  return xstrtol<uintmax_t, strtoumax> (s, ptr, strtol_base, val,
                                        valid_suffixes);
}

strtol_error
xstrtoul (char const *s, char **ptr, int strtol_base, unsigned long *val,
          char const *valid_suffixes)
{
  return xstrtol<unsigned long, strtoul> (s, ptr, strtol_base, val,
                                          valid_suffixes);
}
