// The POSIX level the user asks for in _POSIX2_VERSION, which decides
// whether the historical forms of the command line are accepted.
#pragma once

// _POSIX2_VERSION when it is set to a whole decimal number, limited to
// the range of int; 199209 otherwise.
int posix2_version ();
