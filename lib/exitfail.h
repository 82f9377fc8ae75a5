// The exit status used when the library itself has to end the program.
#pragma once

extern int volatile exit_failure;
