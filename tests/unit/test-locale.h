// The locales that the tests run under, compiled by the build (see
// tests/CMakeLists.txt) in the byte order of the machine the tests are
// built for: the machine may lack them, and the host's compiled locales
// cannot be read by a program for a machine of the other byte order that
// runs under an emulator.
#pragma once

// The directory that holds them, for LOCPATH.
inline char const test_locales[] = TEST_LOCALES;
