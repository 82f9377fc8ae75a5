// The POSIX level the user asks for.
#pragma once

// _POSIX2_VERSION when it is set to a whole decimal number, limited to
// the range of int; 199209 otherwise.
int posix2_version ();
