// The name the program was invoked under, for diagnostics and help text.
#pragma once

extern char const *program_name;

void set_program_name (char const *argv0);
