// Compiled into every target that links rivulib, with that target's own
// include path: a system header named here must be the system's, although
// lib/ holds a header of the same name.  The project's headers are reached
// as "lib/NAME.h" from the source root; with lib/ itself on the path, this
// unit does not compile.
#include <getopt.h>

// Only the C library's <getopt.h> declares getopt_long.
static_assert (sizeof (&getopt_long) != 0);

// glibc has an <error.h>, musl none; where there is one, it must be the
// C library's, the only one that declares error_at_line.
#if __has_include(<error.h>)
#include <error.h>
static_assert (sizeof (&error_at_line) != 0);
#endif
