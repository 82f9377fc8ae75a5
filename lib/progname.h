// The name the program was invoked under, for diagnostics and help text.
#pragma once

// Null until set_program_name runs.
extern char const *program_name;

// Make ARGV0 the program's name, less the directory and "lt-" prefix of a
// build tree's uninstalled-library wrapper; a null ARGV0 aborts.
void set_program_name (char const *argv0);
