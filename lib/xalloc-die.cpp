#include "lib/xalloc-die.h"

#include "lib/error.h"
#include "lib/exitfail.h"
#include "lib/gettext.h"

#include <cstdlib>

void
xalloc_die ()
{
  error (exit_failure, 0, "%s", _("memory exhausted"));

  // error returns only if exit_failure is 0.
  abort ();
}
