// strtod with a period as the decimal point whatever the locale.
#pragma once

// strtod run in the "C" numeric locale; the caller's numeric locale and
// the conversion's errno are in place again on return.
double c_strtod (char const *nptr, char **endptr);
