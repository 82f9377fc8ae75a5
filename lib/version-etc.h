// The text printed for --version (name and version, copyright, licence,
// authors), kept in one place with its translatable parts.
#pragma once

#include <cstddef>
#include <cstdio>

// Write the version text to STREAM: "COMMAND_NAME (PACKAGE) VERSION", or
// "PACKAGE VERSION" without a command name, the copyright and licence
// lines, and a line naming the N_AUTHORS AUTHORS (at least one).
void version_etc_arn (FILE *stream, char const *command_name,
                      char const *package, char const *version,
                      char const *const *authors, size_t n_authors);

// version_etc_arn with the authors as arguments ended by a null pointer.
[[gnu::sentinel]]
void version_etc (FILE *stream, char const *command_name,
                  char const *package, char const *version, ...);
