// The exit status of the library's own exits (memory exhausted, a failed
// write at exit), so that they fail with the program's status for errors.
#pragma once

// EXIT_FAILURE unless the program sets another status.
extern int volatile exit_failure;
