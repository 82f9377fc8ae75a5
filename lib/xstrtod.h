// Conversion of a text to a double that tells a number from a mistake,
// which strtod leaves to each caller.
#pragma once

// Convert STR with CONVERT into *RESULT, which is stored even on failure.
// False when nothing was converted, on overflow or an underflow to a
// non-zero value, and, when PTR is null, when text follows the number.
// A non-null PTR receives the end of the number.
bool xstrtod (char const *str, char const **ptr, double *result,
              double (*convert) (char const *, char **));
