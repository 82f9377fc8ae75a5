// The exit-time check of the standard streams: output that could not be
// written (a full disk, a closed pipe) must make the program fail, not
// vanish when the streams are closed after main returns.
#pragma once

// Registered with atexit.  Closes standard output, and on failure reports
// "write error" with the system's text and calls _exit (exit_failure); then
// closes standard error, and on failure calls _exit (exit_failure) silently.
void close_stdout ();
