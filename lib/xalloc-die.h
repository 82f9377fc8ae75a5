// The one way out when memory runs out.
#pragma once

// Report "memory exhausted" and exit with exit_failure; never returns.
[[noreturn]] void xalloc_die ();
