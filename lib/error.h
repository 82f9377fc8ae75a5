// Diagnostics: "PROGRAM: MESSAGE[: SYSTEM TEXT]" on standard error.
#pragma once

// Called instead of printing "PROGRAM: " when set.
extern void (*error_print_progname) ();

// Number of diagnostics written so far.
extern unsigned int error_message_count;

// When non-zero, error_at_line prints a location only once in a row.
extern int error_one_per_line;

// Print a diagnostic; with a non-zero STATUS, exit with it.
// ERRNUM, when non-zero, appends the system's text for it.
[[gnu::format (printf, 3, 4)]]
void error (int status, int errnum, char const *format, ...);

// As error, with a "FILE:LINE: " location after the program name.
[[gnu::format (printf, 5, 6)]]
void error_at_line (int status, int errnum, char const *file_name,
                    unsigned int line_number, char const *format, ...);
