// The one way out when memory runs out.
#pragma once

[[noreturn]] void xalloc_die ();
