// The exit-time check that standard output and standard error were
// written and closed without error.
#pragma once

void close_stdout_set_file_name (char const *file);
void close_stdout_set_ignore_EPIPE (bool ignore);

// Register with atexit; on failure it reports and calls _exit (exit_failure).
void close_stdout ();
