// Allocation that never returns a null pointer for a non-zero size:
// exhausted memory or a size overflow ends the program.
#pragma once

#include <cstddef>

void *xmalloc (size_t n);
void *xnmalloc (size_t n, size_t s);
char *xcharalloc (size_t n);
void *xrealloc (void *p, size_t n);
