// xstrtoumax and xstrtoul on random text, bases and suffix lists, checked
// against the independent reading of suffix-model.h: the same result
// code, the same stored value (nothing stored for LONGINT_INVALID) and
// the same end of the consumed text.  These parsers take every count of
// the command line, so a wrong multiplier or a wrapped value would turn
// into a wrong selection without any message.

#include "fuzz-support.h"
#include "lib/xstrtol.h"
#include "suffix-model.h"

#include <algorithm>
#include <climits>

// The lists the program passes, then lists made of the input.
static char const *const standard_lists[] = { "bkKmMGTPEZY0", "", "b",
                                              nullptr };

extern "C" int
LLVMFuzzerTestOneInput (uint8_t const *data, size_t size)
{
  if (size < 3)
    return 0;
  bool const wide = data[0] & 1;
  bool const want_end = data[0] & 2;
  int const base = data[1] % 37;
  size_t const list_choice = data[2];
  data += 3;
  size -= 3;

  // A list of its own: the first (list_choice - 4) % 16 bytes of the rest.
  std::string own_list;
  char const *valid;
  if (list_choice < 4)
    valid = standard_lists[list_choice];
  else
    {
      size_t n = std::min (size, (list_choice - 4) % 16);
      own_list = input_text (data, n);
      data += n;
      size -= n;
      valid = own_list.c_str ();
    }
  std::string const text = input_text (data, size);
  char const *s = text.c_str ();

  uintmax_t const max = wide ? UINTMAX_MAX : ULONG_MAX;
  suffixed_reading const want = read_suffixed (s, base, valid, max);

  constexpr uintmax_t untouched = 0x5a5a5a5a5a5a5a5a;
  uintmax_t value = untouched;
  char *end = nullptr;
  char **ptr = want_end ? &end : nullptr;
  strtol_error err;
  if (wide)
    err = xstrtoumax (s, ptr, base, &value, valid);
  else
    {
      unsigned long v = untouched;
      err = xstrtoul (s, ptr, base, &v, valid);
      value = v;
    }

  if (err != want.err)
    violation ("\"%s\" base %d list \"%s\": result %d, expected %d", s, base,
               valid ? valid : "(null)", err, want.err);
  if (err == LONGINT_INVALID)
    {
      if (value != untouched)
        violation ("\"%s\": a value was stored for an invalid number", s);
      return 0;
    }
  if (value != want.value)
    violation ("\"%s\" base %d list \"%s\": value %ju, expected %ju", s, base,
               valid ? valid : "(null)", value, want.value);
  if (want_end && end != s + want.end)
    violation ("\"%s\" base %d list \"%s\": end at %td, expected %zu", s,
               base, valid ? valid : "(null)", end ? end - s : -1, want.end);
  return 0;
}
