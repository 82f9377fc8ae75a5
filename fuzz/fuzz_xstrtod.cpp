// xstrtod with c_strtod, run in de_DE.UTF-8, whose decimal separator is a
// comma, against strtod_l in the C locale: the same value (to the bit),
// the same end and the validity rule of xstrtod (something converted,
// nothing left over unless the caller asks for the end, no overflow and
// no underflow to a non-zero value).  Afterwards the numeric locale is
// de_DE.UTF-8 again.  The sleep interval is read this way, and it must
// mean the same in every locale.

#include "fuzz-support.h"
#include "lib/c-strtod.h"
#include "lib/xstrtod.h"

#include <cerrno>
#include <cmath>
#include <cstring>

static locale_t c_locale;

extern "C" int
LLVMFuzzerInitialize (int *, char ***)
{
  c_locale = need_locale ("C");
  freelocale (need_locale ("de_DE.UTF-8"));
  setlocale (LC_ALL, "de_DE.UTF-8");
  if (strcmp (localeconv ()->decimal_point, ",") != 0)
    violation ("de_DE.UTF-8 does not use a decimal comma");
  return 0;
}

static bool
same_double (double a, double b)
{
  return memcmp (&a, &b, sizeof a) == 0;
}

extern "C" int
LLVMFuzzerTestOneInput (uint8_t const *data, size_t size)
{
  if (size < 1)
    return 0;
  bool const want_end = data[0] & 1;
  std::string const text = input_text (data + 1, size - 1);
  char const *s = text.c_str ();

  errno = 0;
  char *model_end;
  double const model = strtod_l (s, &model_end, c_locale);
  int const model_errno = errno;
  bool const model_ok = model_end != s && (want_end || *model_end == '\0')
                        && !(model != 0 && model_errno == ERANGE);

  errno = 0;
  char *end;
  double const converted = c_strtod (s, &end);
  if (!same_double (converted, model) || end != model_end
      || errno != model_errno)
    violation ("c_strtod (\"%s\") = %a, end %td, errno %d; expected %a,"
               " end %td, errno %d", s, converted, end - s, errno, model,
               model_end - s, model_errno);

  double value;
  char const *xend = nullptr;
  bool const ok = xstrtod (s, want_end ? &xend : nullptr, &value, c_strtod);
  if (ok != model_ok || !same_double (value, model)
      || (want_end && xend != model_end))
    violation ("xstrtod (\"%s\") = %d, %a; expected %d, %a", s, ok, value,
               model_ok, model);

  if (strcmp (setlocale (LC_NUMERIC, nullptr), "de_DE.UTF-8") != 0
      || strcmp (localeconv ()->decimal_point, ",") != 0)
    violation ("the numeric locale was not put back after \"%s\"", s);
  return 0;
}
