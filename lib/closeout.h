// The exit-time check that standard output and standard error were
// written and closed without error.
#pragma once

// Register with atexit; on failure it reports and calls _exit (exit_failure).
void close_stdout ();
