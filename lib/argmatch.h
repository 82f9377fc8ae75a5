// Matching an option argument against a list of keywords, so that a user
// may abbreviate a keyword and is shown the valid ones after a mistake.
#pragma once

#include <cstddef>

// Ends the program after an argument failed to match.  The caller passes
// it: how a bad argument ends the run is the program's choice.
using argmatch_exit_fn = void (*) ();

// The index of ARG in the null-terminated ARGLIST, or of the one keyword
// it abbreviates; -1 for no match, -2 for an ambiguous abbreviation.
// Keywords whose VALSIZE-byte entries in VALLIST are equal are synonyms
// and never make an abbreviation ambiguous; a null VALLIST makes every
// keyword distinct.
ptrdiff_t argmatch (char const *arg, char const *const *arglist,
                    void const *vallist, size_t valsize);

// Report that VALUE, given for CONTEXT, failed to match with PROBLEM
// (-1 or -2 from argmatch).
void argmatch_invalid (char const *context, char const *value,
                       ptrdiff_t problem);

// List the keywords on standard error, synonyms on one line.
void argmatch_valid (char const *const *arglist, void const *vallist,
                     size_t valsize);

// argmatch that reports a failure, lists the keywords and calls EXIT_FN;
// -1 only if that function returns.
ptrdiff_t xargmatch (char const *context, char const *arg,
                     char const *const *arglist, void const *vallist,
                     size_t valsize, argmatch_exit_fn exit_fn);
