"""The help and version texts."""

import pytest

from harness import TRY_HELP, compiled_locale
from install_support import project_version

PROGRAM_HELP = (
    "Print the last 10 lines of each FILE to standard output.\n"
    "With more than one FILE, precede each with a header giving the file"
    " name.\n"
    "With no FILE, or when FILE is -, read standard input.\n"
    "\n"
    "Mandatory arguments to long options are mandatory for short options"
    " too.\n"
    "  -c, --bytes=K            output the last K bytes; or use -c +K to"
    " output\n"
    "                             bytes starting with the Kth of each file\n"
    "  -f, --follow[={name|descriptor}]\n"
    "                           output appended data as the file grows;\n"
    "                             an absent option argument means"
    " 'descriptor'\n"
    "  -F                       same as --follow=name --retry\n"
    "  -n, --lines=K            output the last K lines, instead of the last"
    " 10;\n"
    "                             or use -n +K to output starting with the"
    " Kth\n"
    "      --max-unchanged-stats=N\n"
    "                           with --follow=name, reopen a FILE which has"
    " not\n"
    "                             changed size after N (default 5)"
    " iterations\n"
    "                             to see if it has been unlinked or"
    " renamed\n"
    "                             (this is the usual case of rotated log"
    " files);\n"
    "                             with inotify, this option is rarely"
    " useful\n"
    "      --pid=PID            with -f, terminate after process ID, PID"
    " dies\n"
    "  -q, --quiet, --silent    never output headers giving file names\n"
    "      --retry              keep trying to open a file if it is"
    " inaccessible\n"
    "  -s, --sleep-interval=N   with -f, sleep for approximately N seconds\n"
    "                             (default 1.0) between iterations;\n"
    "                             with inotify and --pid=P, check process P"
    " at\n"
    "                             least once every N seconds\n"
    "  -v, --verbose            always output headers giving file names\n"
    "      --help     display this help and exit\n"
    "      --version  output version information and exit\n"
    "\n"
    "If the first character of K (the number of bytes or lines) is a '+',\n"
    "print beginning with the Kth item from the start of each file,"
    " otherwise,\n"
    "print the last K items in the file.  K may have a multiplier suffix:\n"
    "b 512, kB 1000, K 1024, MB 1000*1000, M 1024*1024,\n"
    "GB 1000*1000*1000, G 1024*1024*1024, and so on for T, P, E, Z, Y.\n"
    "\n"
    "With --follow (-f), rivu defaults to following the file descriptor,"
    " which\n"
    "means that even if a rivu'ed file is renamed, rivu will continue to"
    " track\n"
    "its end.  This default behavior is not desirable when you really want"
    " to\n"
    "track the actual name of the file, not the file descriptor (e.g., log\n"
    "rotation).  Use --follow=name in that case.  That causes rivu to track"
    " the\n"
    "named file in a way that accommodates renaming, removal and creation.\n"
    "\n"
    "ZUD voravaz online help: <https://rivu.example.org/>\n"
)

TRANSLATION_LINE = ("Report {base} translation bugs to "
                    "<https://translate.example.org/teams/>\n")
DOCUMENTATION_LINE = ("For complete documentation, run: "
                      "vuodo voravaz '{base} invocation'\n")


def expected_help(invoked, base, translation_line=True):
    text = f"Usage: {invoked} [OPTION]... [FILE]...\n" + PROGRAM_HELP
    if translation_line:
        text += TRANSLATION_LINE.format(base=base)
    return (text + DOCUMENTATION_LINE.format(base=base)).encode()


@pytest.mark.parametrize("argv0, base", [
    ("rivu", "rivu"),
    ("/opt/x/rivu", "rivu"),
    ("./bin/other-name", "other-name"),
])
def test_help_names_the_program_as_invoked(rivu, argv0, base):
    r = rivu(["--help"], argv0=argv0)
    assert (r.returncode, r.stderr) == (0, b"")
    assert r.stdout == expected_help(argv0, base)


def test_translation_line_left_out_in_english(rivu):
    english = compiled_locale("en_US")
    assert english.messages == "en_US.UTF-8", "the en_US locale did not load"
    r = rivu(["--help"], env=english.env, argv0="/opt/x/rivu")
    assert (r.returncode, r.stderr) == (0, b"")
    assert r.stdout == expected_help("/opt/x/rivu", "rivu",
                                     translation_line=False)


def test_translation_line_kept_in_other_languages(rivu):
    german = compiled_locale("de_DE")
    assert german.messages == "de_DE.UTF-8", "the de_DE locale did not load"
    r = rivu(["--help"], env=german.env)
    assert (r.returncode, r.stderr) == (0, b"")
    assert r.stdout == expected_help("rivu", "rivu")


@pytest.mark.parametrize("args", [
    ["--help", "--bogus"],
    ["--help", "-n", "x"],
    ["-q", "--he", "missing-file"],
])
def test_help_wins_over_what_follows_it(rivu, args):
    r = rivu(args)
    assert (r.returncode, r.stderr) == (0, b"")
    assert r.stdout == expected_help("rivu", "rivu")


@pytest.mark.parametrize("args, stderr", [
    (["--bogus", "--help"],
     b"rivu: unrecognized option '--bogus'\n" + TRY_HELP),
    (["-n", "x", "--help"], b"rivu: x: invalid number of lines\n"),
    (["-s", "-1", "--help"], b"rivu: -1: invalid number of seconds\n"),
])
def test_help_not_reached_after_a_bad_option(rivu, args, stderr):
    r = rivu(args)
    assert (r.returncode, r.stdout, r.stderr) == (1, b"", stderr)


def test_hint_names_the_program_as_invoked(rivu):
    r = rivu(["--bogus"], argv0="/opt/x/rivu")
    assert (r.returncode, r.stdout) == (1, b"")
    assert r.stderr == (b"/opt/x/rivu: unrecognized option '--bogus'\n"
                        b"Try '/opt/x/rivu --help' for more information.\n")


VERSION = (
    b"rivu (ZUD voravaz) %s\n" % project_version().encode() +
    b"Copyright (C) 2026 the rivu authors\n"
    b"License MIT: <https://rivu.example.org/license>\n"
    b"This program is free software: you may change and redistribute it.\n"
    b"It comes with no warranty, to the extent permitted by law.\n"
    b"\n"
    b"Written by Ilse Varga, Tomas Reinholt, Amara Okafor,\n"
    b"and Jun Takeda.\n"
)


@pytest.mark.parametrize("args", [["--version"], ["--vers", "--bogus"],
                                  ["--version", "--help"]])
def test_version_text(rivu, args):
    r = rivu(args, argv0="/opt/x/rivu")
    assert (r.returncode, r.stderr) == (0, b"")
    assert r.stdout == VERSION
