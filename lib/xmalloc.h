// Allocation that cannot fail quietly: the program has no use for a
// partial result, so exhausted memory and a size that overflows end it
// through xalloc_die instead of returning a null pointer.
#pragma once

#include <cstddef>

// N bytes from malloc; never null unless N is 0.
void *xmalloc (size_t n);

// An array of N objects of S bytes each; a product beyond SIZE_MAX ends the
// program.  S may be 0, which allocates as xmalloc (0).
void *xnmalloc (size_t n, size_t s);

// xmalloc typed for a byte buffer.
char *xcharalloc (size_t n);

// P resized to N bytes, as realloc; N of 0 with a non-null P frees it and
// returns null.
void *xrealloc (void *p, size_t n);
