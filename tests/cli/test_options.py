"""The command line: counts, follow settings, headers, the parser's own
diagnostics and the historical single-argument forms."""

import os
import re
import subprocess

import pytest

from harness import (TRACED, TRY_HELP, base_env, compiled_locale, error_text,
                     selection, strace, syscall_names)

DATA = b"".join(b"line %04d\n" % i for i in range(1, 801))
STDIN = b"".join(b"stdin %d\n" % i for i in range(1, 31))


def last(k, data=DATA):
    return selection(data, "-n K", k)


def from_line(k):
    return selection(DATA, "-n +K", k)


@pytest.fixture
def data_file(write):
    return write("data", DATA)


@pytest.fixture
def dead_pid():
    """The id of a process that has already ended and been reaped."""
    child = subprocess.Popen(["true"])
    child.wait()
    return str(child.pid)


@pytest.fixture
def follow_once(rivu, dead_pid):
    """Run a following rivu that ends on its own: the watched process is
    already dead, so the loop stops after its first idle pass."""
    def run_it(args, **kw):
        return rivu(["-s", "0.1", "--pid", dead_pid] + list(args), **kw)
    return run_it


# Counts of lines and bytes.

@pytest.mark.parametrize("args, want", [
    (["-n", "5"], last(5)),
    (["-n", "-5"], last(5)),
    (["-n", "+5"], from_line(5)),
    (["-n5"], last(5)),
    (["--lines=+5"], from_line(5)),
    (["--li", "5"], last(5)),
    (["-n", "0"], b""),
    (["-n", "+0"], DATA),
    (["-n", "+1"], DATA),
    (["-n", "18446744073709551615"], DATA),
    (["-c", "5"], DATA[-5:]),
    (["-c", "-5"], DATA[-5:]),
    (["-c", "+5"], DATA[4:]),
    (["--bytes", "+5"], DATA[4:]),
    (["-c", "1K"], DATA[-1024:]),
    (["-c", "1k"], DATA[-1024:]),
    (["-c", "1KiB"], DATA[-1024:]),
    (["-c", "1KB"], DATA[-1000:]),
    (["-c", "1kB"], DATA[-1000:]),
    (["-c", "K"], DATA[-1024:]),
    (["-c", "3b"], DATA[-1536:]),
    (["-c", "+1K"], DATA[1023:]),
    (["-c", "+1KB"], DATA[999:]),
    (["-c", "+2b"], DATA[1023:]),
    (["-n", "1K"], DATA),
    # The last -n or -c decides the unit and the count; a "+" stays.
    (["-n", "+5", "-n", "3"], from_line(3)),
    (["-c", "+5", "-n", "3"], from_line(3)),
    (["-n", "+5", "-c", "3"], DATA[2:]),
    (["-c", "5", "-n", "3"], last(3)),
    (["-n", "3", "-c", "5"], DATA[-5:]),
])
def test_counts(rivu, data_file, args, want):
    r = rivu(args + [data_file])
    assert (r.returncode, r.stderr) == (0, b"")
    assert r.stdout == want


@pytest.mark.parametrize("suffix, factor", [
    ("M", 1 << 20), ("m", 1 << 20), ("MiB", 1 << 20), ("MB", 10 ** 6),
])
def test_megabyte_suffixes(rivu, write, suffix, factor):
    big = bytes(range(256)) * 4200 + b"end"
    assert len(big) > 1 << 20
    path = write("big", big)
    assert rivu(["-c", "1" + suffix, path]).stdout == big[-factor:]
    assert rivu(["-c", "+1" + suffix, path]).stdout == big[factor - 1:]


# Values that an option refuses.

def invalid_values():
    """(arguments, the value as the diagnostic shows it, what the
    diagnostic says it is not) for each value that an option refuses."""
    counts = [
        ("-n", "--5", "-5"),
        ("-n", "5x", "5x"),
        ("-c", "5x", "5x"),
        ("--lines", "x", "x"),
        ("-n", "", ""),
        ("-n", "1g", "1g"),
        ("-c", "1B", "1B"),
        ("-n", "5KiBx", "5KiBx"),
        ("-n", "18446744073709551616", "18446744073709551616"),
        ("-c", "99999999999999999999999999", "99999999999999999999999999"),
        # Overflow caused by the multiplier.
        ("-c", "16E", "16E"),
        ("-n", "17179869184G", "17179869184G"),
        ("-c", "1Y", "1Y"),
        ("-n", "36028797018963968b", "36028797018963968b"),
    ]
    for option, value, shown in counts:
        unit = "lines" if option in ("-n", "--lines") else "bytes"
        yield [option, value], shown, f"invalid number of {unit}"
    for value in ["-1", "12a", "2147483648", "", "1K",
                  "99999999999999999999"]:
        yield ["-f", f"--pid={value}"], value, "invalid PID"
    for value in ["-1", "nan", "NaN", "1x", "", "-inf", "0,5"]:
        yield ["-f", "-s", value], value, "invalid number of seconds"
    for value in ["x", "-1", "1K", "", "18446744073709551616"]:
        yield (["-F", f"--max-unchanged-stats={value}"], value,
               "invalid maximum number of unchanged stats between opens")


INVALID_VALUES = list(invalid_values())


@pytest.mark.parametrize("args, shown, problem", INVALID_VALUES,
                         ids=[" ".join(args) for args, _, _ in INVALID_VALUES])
def test_invalid_option_values(rivu, data_file, args, shown, problem):
    r = rivu(args + [data_file])
    assert (r.returncode, r.stdout) == (1, b"")
    assert r.stderr == f"rivu: {shown}: {problem}\n".encode()


# Following: keyword, mode and retry.

@pytest.mark.parametrize("option", ["--follow=name", "--follow=n",
                                    "--follow=nam", "-F"])
@pytest.mark.parametrize("operands", [[], ["-"], ["DATA", "-"]])
def test_name_mode_refuses_standard_input(rivu, data_file, option,
                                          operands):
    operands = [data_file if o == "DATA" else o for o in operands]
    r = rivu([option] + operands, stdin=STDIN)
    assert r.returncode == 1
    assert r.stdout == b""
    assert r.stderr == b"rivu: cannot follow '-' by name\n"


@pytest.mark.parametrize("option", ["--follow=descriptor", "--follow=desc",
                                    "--follow=d", "--follow", "-f"])
def test_descriptor_mode_accepts_standard_input(follow_once, option):
    r = follow_once([option, "-"], stdin=STDIN)
    assert (r.returncode, r.stderr) == (0, b"")
    assert r.stdout == last(10, STDIN)


def test_follow_takes_its_argument_only_after_equals(follow_once, write,
                                                     tmp_path):
    write("name", b"the file called name\n")
    r = follow_once(["--follow", "name"], cwd=tmp_path)
    assert (r.returncode, r.stderr) == (0, b"")
    assert r.stdout == b"the file called name\n"


@pytest.mark.parametrize("argument, problem", [
    ("x", "invalid"), ("names", "invalid"), ("descriptors", "invalid"),
    ("", "ambiguous"),
])
def test_bad_follow_keywords(rivu, data_file, argument, problem):
    r = rivu([f"--follow={argument}", data_file])
    assert r.returncode == 1
    assert r.stdout == b""
    assert r.stderr == (f"rivu: {problem} argument '{argument}' for "
                        "'--follow'\n".encode()
                        + b"Valid arguments are:\n"
                          b"  - 'descriptor'\n"
                          b"  - 'name'\n"
                        + TRY_HELP)


RETRY_WARNING = b"rivu: warning: --retry only effective for the initial open\n"


@pytest.mark.parametrize("options, warned", [
    (["-F", "-f"], True),
    (["-F", "--follow=descriptor"], True),
    (["--retry", "-f"], True),
    (["-f", "--retry"], True),
    (["-f", "-F"], False),
    (["--follow=name", "--retry"], False),
])
def test_retry_with_descriptor_mode_warns(follow_once, data_file, options,
                                          warned):
    r = follow_once(options + [data_file])
    assert r.returncode == 0
    assert r.stdout == last(10)
    assert r.stderr == (RETRY_WARNING if warned else b"")


def test_f_after_F_follows_descriptors_and_keeps_retrying(follow_once,
                                                          tmp_path):
    missing = str(tmp_path / "missing")
    cannot_open = (b"rivu: cannot open '%s' for reading: " % missing.encode()
                   + error_text("ENOENT") + b"\n")

    r = follow_once(["-F", "-f", "-"], stdin=STDIN)
    assert (r.returncode, r.stdout) == (0, last(10, STDIN))
    assert r.stderr == RETRY_WARNING

    # With retrying on, a name that cannot be opened is not given up.
    r = follow_once(["-F", "-f", missing])
    assert (r.returncode, r.stdout) == (1, b"")
    assert r.stderr == RETRY_WARNING + cannot_open

    r = follow_once(["-f", missing])
    assert (r.returncode, r.stdout) == (1, b"")
    assert r.stderr == cannot_open + b"rivu: no files remaining\n"


def test_F_after_f_follows_names(rivu):
    r = rivu(["-f", "-F", "-"], stdin=STDIN)
    assert (r.returncode, r.stdout) == (1, b"")
    assert r.stderr == b"rivu: cannot follow '-' by name\n"


def test_retry_without_following(rivu, data_file):
    r = rivu(["--retry", data_file])
    assert r.returncode == 0
    assert r.stdout == last(10)
    assert r.stderr == (b"rivu: warning: --retry ignored; --retry is useful"
                        b" only when following\n")


def test_count_zero_with_following_still_follows(background, data_file):
    # The header shows that the file has been opened at its end.
    header = b"==> %s <==\n" % data_file.encode()
    b = background(["-v", "-n", "0", "-f", "-s", "0.05", data_file])
    b.wait_out(header)
    with open(data_file, "ab") as f:
        f.write(b"appended\n")
    b.wait_out(b"appended\n")
    assert b.out == header + b"appended\n"
    assert b.proc.poll() is None


# --pid, -s and --max-unchanged-stats.

def test_largest_pid_accepted(rivu, data_file):
    with pytest.raises(ProcessLookupError):
        os.kill(2147483647, 0)
    r = rivu(["-f", "-s", "0.1", "--pid=2147483647", data_file])
    assert (r.returncode, r.stdout, r.stderr) == (0, last(10), b"")


@pytest.mark.parametrize("value, warning", [
    ("0", b""),
    (str(os.getpid()), b"rivu: warning: PID ignored; --pid=PID is useful"
                       b" only when following\n"),
])
def test_pid_without_following(rivu, data_file, value, warning):
    r = rivu(["--pid", value, data_file])
    assert (r.returncode, r.stdout, r.stderr) == (0, last(10), warning)


def test_pid_zero_watches_nothing(background, data_file):
    b = background(["-f", "--pid=0", "-s", "0.05", data_file])
    b.wait_out(last(10))
    with open(data_file, "ab") as f:
        f.write(b"appended\n")
    b.wait_out(last(10) + b"appended\n")
    assert b.proc.poll() is None


@pytest.mark.compiled_locales("de_DE.UTF-8, whose decimal point is a comma")
@pytest.mark.parametrize("value", ["0.5", "1e-1", ".25", "0"])
def test_sleep_interval_uses_a_decimal_point_in_every_locale(
        follow_once, data_file, value):
    german = compiled_locale("de_DE")
    assert german.decimal_point == ",", "de_DE.UTF-8 is not comma-decimal"
    r = follow_once(["-f", "-s", value, data_file], env=german.env)
    assert (r.returncode, r.stderr) == (0, b"")
    assert r.stdout == last(10)

    r = follow_once(["-f", "-s", "0,5", data_file], env=german.env)
    assert (r.returncode, r.stdout) == (1, b"")
    assert r.stderr == b"rivu: 0,5: invalid number of seconds\n"


# The pause is the interval rounded up to the next nanosecond, computed in
# double precision: 0.1 s is exactly 10^8 ns, although the double nearest
# 0.1 lies above it.
@TRACED
@pytest.mark.parametrize("value, pause", [
    ("0.1", (0, 100000000)),
    ("2.5e-9", (0, 3)),
])
def test_pause_is_the_interval_rounded_up_to_a_nanosecond(
        background, wrapped_env, data_file, tmp_path, value, pause):
    trace = tmp_path / "trace"
    calls = ["nanosleep", *syscall_names("clock_nanosleep")]
    bg = background(["-f", "-s", value, data_file], env=wrapped_env(),
                    wrapper=strace("-o", str(trace),
                                   "-e", "trace=" + ",".join(calls)))
    bg.wait_for(lambda b: trace.exists() and b") = 0" in trace.read_bytes(),
                what="a pause")
    bg.stop()
    pauses = re.findall(rb"\{tv_sec=(\d+), tv_nsec=(\d+)\}",
                        trace.read_bytes())
    assert pauses
    assert {(int(s), int(ns)) for s, ns in pauses} == {pause}


@pytest.mark.parametrize("value", ["0", "18446744073709551615"])
def test_max_unchanged_stats_range(follow_once, data_file, value):
    r = follow_once(["-F", "--max-unchanged-stats", value, data_file])
    assert (r.returncode, r.stdout, r.stderr) == (0, last(10), b"")


# Headers, operands and the parser's diagnostics.

@pytest.mark.parametrize("options, n_files, headers", [
    ([], 1, False),
    ([], 2, True),
    (["-v"], 1, True),
    (["--verbose"], 1, True),
    (["-q"], 2, False),
    (["--quiet"], 2, False),
    (["--silent"], 2, False),
    (["-q", "-v"], 1, True),
    (["-q", "-v"], 2, True),
    (["-v", "-q"], 1, False),
    (["-v", "-q"], 2, False),
    (["--verbose", "--silent"], 2, False),
    (["--quiet", "--verbose"], 1, True),
])
def test_header_mode(rivu, write, options, n_files, headers):
    contents = [b"a1\na2\n", b"b1\n"][:n_files]
    paths = [write(name, data) for name, data in zip("ab", contents)]
    want = b"\n".join(b"==> %s <==\n%s" % (p.encode(), d)
                       for p, d in zip(paths, contents))
    r = rivu(options + paths)
    assert (r.returncode, r.stderr) == (0, b"")
    assert r.stdout == (want if headers else b"".join(contents))


@pytest.mark.parametrize("args, digit", [
    (["-5", "DATA", "DATA"], "5"),
    (["-37", "DATA", "DATA"], "3"),
    (["-n", "3", "-25", "DATA"], "2"),
    (["-v5", "DATA"], "5"),
])
def test_digit_options_in_invalid_context(rivu, data_file, args, digit):
    r = rivu([data_file if a == "DATA" else a for a in args])
    assert (r.returncode, r.stdout) == (1, b"")
    assert r.stderr == (f"rivu: option used in invalid context -- {digit}\n"
                        .encode())


def test_posixly_correct_ends_options_at_the_first_operand(rivu, write,
                                                           tmp_path):
    write("a", DATA)
    mixed = rivu(["a", "-n", "1"], cwd=tmp_path)
    assert (mixed.returncode, mixed.stderr) == (0, b"")
    assert mixed.stdout == last(1)

    strict = rivu(["a", "-n", "1"], cwd=tmp_path,
                  env=base_env(POSIXLY_CORRECT="1"))
    assert strict.returncode == 1
    assert strict.stdout == b"==> a <==\n" + last(10)
    assert strict.stderr == (b"rivu: cannot open '-n' for reading: No such"
                             b" file or directory\n"
                             b"rivu: cannot open '1' for reading: No such"
                             b" file or directory\n")


@pytest.mark.parametrize("args, diagnostic", [
    (["--bogus"], b"rivu: unrecognized option '--bogus'\n"),
    (["--disable-inotify"],
     b"rivu: unrecognized option '--disable-inotify'\n"),
    (["--lines"], b"rivu: option '--lines' requires an argument\n"),
    (["--sleep-interval"],
     b"rivu: option '--sleep-interval' requires an argument\n"),
    (["--quiet=1"], b"rivu: option '--quiet' doesn't allow an argument\n"),
    (["--s"], b"rivu: option '--s' is ambiguous; possibilities:"
              b" '--silent' '--sleep-interval'\n"),
    (["--ver"], b"rivu: option '--ver' is ambiguous; possibilities:"
                b" '--verbose' '--version'\n"),
    (["-x"], b"rivu: invalid option -- 'x'\n"),
    (["-qx"], b"rivu: invalid option -- 'x'\n"),
    (["-n"], b"rivu: option requires an argument -- 'n'\n"),
    (["-s"], b"rivu: option requires an argument -- 's'\n"),
])
def test_parser_diagnostics_end_with_one_hint(rivu, data_file, args,
                                              diagnostic):
    r = rivu([data_file] + args)
    assert (r.returncode, r.stdout) == (1, b"")
    assert r.stderr == diagnostic + TRY_HELP


def test_hidden_options(rivu, data_file):
    r = rivu(["---presume-input-pipe", "---disable-inotify", "-n", "2",
              data_file])
    assert (r.returncode, r.stdout, r.stderr) == (0, last(2), b"")


# The historical single-argument forms.

PLUS5 = b"".join(b"plus5 %d\n" % i for i in range(1, 15))
THREE = b"".join(b"three %d\n" % i for i in range(1, 15))
NINES = "9" * 25


class Fails(bytes):
    """The whole standard error of a run that fails before any output."""


def too_large(arg):
    return Fails(b"rivu: number in '%s' is too large\n" % arg.encode())


CONTEXT_5 = Fails(b"rivu: option used in invalid context -- 5\n")

# Forms read the same way at every level.
ANY_LEVEL_FORMS = [
    (["-5", "f"], last(5)),
    (["-5c", "f"], DATA[-5:]),
    (["-5l", "f"], last(5)),
    (["-2b", "f"], DATA[-1024:]),
    (["-b", "f"], DATA[-5120:]),
    (["-l", "f"], last(10)),
    (["-5"], last(5, STDIN)),
    (["-5", "--"], last(5, STDIN)),
    (["-5", "-"], last(5, STDIN)),
    (["-5", "--", "f"], last(5)),
    (["-5", "f", "f"], CONTEXT_5),
    (["-5x", "f"], CONTEXT_5),
    (["-5cc", "f"], CONTEXT_5),
    (["-5fl", "f"], CONTEXT_5),
    (["-" + NINES, "f"], too_large("-" + NINES)),
    (["-36028797018963968b", "f"], too_large("-36028797018963968b")),
]

# Forms that only levels before 200112 accept.
OLD_LEVEL_FORMS = [
    (["+5", "f"], from_line(5)),
    (["+5c", "f"], DATA[4:]),
    (["+2b", "f"], DATA[1023:]),
    (["+", "f"], from_line(10)),
    (["+" + NINES, "f"], too_large("+" + NINES)),
    (["-c", "f"], DATA[-10:]),
    (["-c", "3"], THREE[-10:]),
    (["-c"], STDIN[-10:]),
    # "-" is the option here: only the file is read, without a header.
    (["-", "f"], last(10)),
    (["-"], last(10, STDIN)),
    # +5 before an option is not taken as a count but as a file name.
    (["+5", "-q"], last(10, PLUS5)),
]

NEW_LEVEL_FORMS = [
    (["+5"], last(10, PLUS5)),
    (["+5", "f"], b"==> +5 <==\n" + last(10, PLUS5)
                  + b"\n==> f <==\n" + last(10)),
    (["-c", "3"], STDIN[-3:]),
    (["-c"], Fails(b"rivu: option requires an argument -- 'c'\n" + TRY_HELP)),
    (["-", "f"], b"==> standard input <==\n" + last(10, STDIN)
                 + b"\n==> f <==\n" + last(10)),
]

# _POSIX2_VERSION values: what is not a whole decimal number is ignored.
OLD_LEVELS = [None, "", "abc", "200112x", "199209"]
NEW_LEVELS = ["200112", " 200112", "+200809"]


def level_env(level):
    return base_env() if level is None else base_env(_POSIX2_VERSION=level)


def check_form(rivu, tmp_path, level, args, want):
    (tmp_path / "f").write_bytes(DATA)
    (tmp_path / "+5").write_bytes(PLUS5)
    (tmp_path / "3").write_bytes(THREE)
    r = rivu(args, stdin=STDIN, cwd=tmp_path, env=level_env(level))
    if isinstance(want, Fails):
        assert (r.returncode, r.stdout, r.stderr) == (1, b"", want)
    else:
        assert (r.returncode, r.stderr) == (0, b"")
        assert r.stdout == want


@pytest.mark.parametrize("level", OLD_LEVELS)
@pytest.mark.parametrize("args, want", ANY_LEVEL_FORMS + OLD_LEVEL_FORMS)
def test_obsolete_forms_at_the_old_level(rivu, tmp_path, level, args, want):
    check_form(rivu, tmp_path, level, args, want)


@pytest.mark.parametrize("level", NEW_LEVELS)
@pytest.mark.parametrize("args, want", ANY_LEVEL_FORMS + NEW_LEVEL_FORMS)
def test_obsolete_forms_at_the_new_level(rivu, tmp_path, level, args, want):
    check_form(rivu, tmp_path, level, args, want)


# The forms take no interval, so each sees the append only after the
# default second: they run at once, each on a file of its own.
FOLLOW_FORMS = [(None, "-5f", 5), (None, "-f", 10), (None, "+795f", 6),
                ("200112", "-5f", 5), ("200112", "-3lf", 3)]


def test_obsolete_follow_forms(background, write):
    runs = []
    for i, (level, arg, k) in enumerate(FOLLOW_FORMS):
        path = write(f"data{i}", DATA)
        runs.append((arg, level, path, last(k),
                     background([arg, path], env=level_env(level))))
    for arg, level, path, first, b in runs:
        b.wait_out(first)
        with open(path, "ab") as f:
            f.write(b"appended\n")
    for arg, level, path, first, b in runs:
        b.wait_out(first + b"appended\n")
        assert (b.out, b.err) == (first + b"appended\n", b""), (arg, level)


# Arguments echoed without quotes show unprintable bytes as octal escapes;
# everything printable, a backslash included, is shown as it is.
@pytest.mark.parametrize("args, message", [
    (["-n", "{}"], "invalid number of lines"),
    (["-c", "{}"], "invalid number of bytes"),
    (["-f", "--pid={}"], "invalid PID"),
    (["-f", "-s", "{}"], "invalid number of seconds"),
    (["-F", "--max-unchanged-stats={}"],
     "invalid maximum number of unchanged stats between opens"),
])
@pytest.mark.parametrize("value, shown", [
    (b"5\x1b[2J", b"5\\033[2J"),
    (b"5\\n\xc3\xa9\x7f", b"5\\n\\303\\251\\177"),
])
def test_invalid_values_show_unprintable_bytes_escaped(rivu, data_file, args,
                                                       message, value, shown):
    r = rivu([os.fsencode(a).replace(b"{}", value) for a in args]
             + [data_file])
    assert (r.returncode, r.stdout) == (1, b"")
    assert r.stderr == b"rivu: " + shown + b": " + message.encode() + b"\n"
