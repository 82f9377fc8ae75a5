// Case-insensitive comparison of ASCII letters, for names such as character
// sets that must compare alike in every locale, whatever its case rules.
#pragma once

// Compares S1 and S2 with A to Z taken as a to z; the sign of the result
// gives their order, 0 means equal.
int c_strcasecmp (char const *s1, char const *s2);
