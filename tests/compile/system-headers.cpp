// Compiled into every target that links rivulib, with that target's own
// include path: a system header named here must be the system's, although
// lib/ holds a header of the same name.  The project's headers are reached
// as "lib/NAME.h" from the source root; with lib/ itself on the path, this
// unit does not compile.
#include <error.h>

// Only the C library's <error.h> declares error_at_line.
static_assert (sizeof (&error_at_line) != 0);
