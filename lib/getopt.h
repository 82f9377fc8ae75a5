// The command line's option parser, with the conventions of long options
// and with diagnostics of rivu's own.
//
// The C libraries agree on what an option means but not on what their
// getopt_long prints about a bad one: glibc says "unrecognized option
// '--foo'" where musl says "unrecognized option: --foo", and so on for
// each mistake.  rivu documents its diagnostics, so it parses with this
// unit on every C library instead of the platform's getopt_long.  It is
// always used rather than chosen by a configure-time probe: the program
// then behaves the same everywhere, the code that the tests check is the
// code that runs, and a probe could not run its test program in a cross
// build.
#pragma once

#include <getopt.h>  // option, no_argument, required_argument, optional_argument
#include <unistd.h>  // optind, optarg

// The next option of the ARGC words of ARGV, as getopt_long reads it, or
// -1 once no option is left; optind then designates the first operand.
//
// Words from argv[1] on are options, operands ("-" and every word that
// does not begin with "-") and "--", which ends the options.  Options and
// operands may be mixed: each call passes over operands and moves them
// behind the options, in their order, unless POSIXLY_CORRECT is in the
// environment, where the first operand ends the options.  SHORTOPTS lists
// the short option characters, each followed by ':' when it takes an
// argument, which is the rest of its word or else the next word; short
// options may be grouped in one word.  LONGOPTS, ended by an entry whose
// name is null, holds the long options; every entry's flag is null.  A
// long option is "--NAME" or "--NAME=ARG" with NAME its name or a prefix
// of it that designates one entry (an exact name always does; a prefix of
// several entries of the same argument kind and value designates the
// first of them).  Its required argument comes after "=" or as the next
// word, an optional one only after "=".  The call returns the option's
// character or its entry's val and sets optarg to its argument or null.
//
// A bad option is reported on standard error, after argv[0] and ": ",
// and the call returns '?': an unknown short option, a missing argument,
// an unknown or ambiguous long name (with the names it could stand for,
// in table order) or an argument given to a long option that takes none.
// A scan starts at the first call and again when optind is set to 0.
int rivu_getopt_long (int argc, char **argv, char const *shortopts,
                      option const *longopts);
