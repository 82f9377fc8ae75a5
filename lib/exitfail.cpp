/*
 * Holds the changeable exit status, which means failure from the start.
 */
#include "lib/exitfail.h"

#include <cstdlib>

int volatile exit_failure = EXIT_FAILURE;
