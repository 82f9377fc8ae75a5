// Diagnostics in one shape, "PROGRAM: MESSAGE[: SYSTEM TEXT]", so that every
// report of the program reads alike and lands in order with its output.
#pragma once

// Flush standard output first when descriptor 1 is open, then write the
// diagnostic to standard error and flush it.  ERRNUM, when non-zero, appends
// the system's text for it.  A non-zero STATUS then leaves through exit
// (STATUS), so that the exit handlers run.
[[gnu::format (printf, 3, 4)]]
void error (int status, int errnum, char const *format, ...);
