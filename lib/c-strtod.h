// strtod with a period as the decimal point whatever the locale, so that
// a number written for the "C" locale reads the same in every other.
#pragma once

// strtod run in the "C" numeric locale; the caller's numeric locale and
// the conversion's errno are in place again on return.
double c_strtod (char const *nptr, char **endptr);
