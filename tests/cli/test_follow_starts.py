"""Following inputs whose starting byte or line lies beyond their end:
nothing before it is written, however the file gets there, and standard
input counts from where it stands."""

import os

import pytest

from harness import (STATUS_CALLS, TRACED, selection, stop_at,
                     stopped_under_strace)
from follow_support import (FAST, SOON, append, expect_out, stopped,
                            watched_process)

REPLACED = b"rivu: 'log' has been replaced;  following end of new file\n"


def grow(data):
    return lambda bg, log: append(log, data)


def shrink_to(size):
    def change(bg, log):
        os.truncate(log, size)
        bg.wait_err(b"rivu: log: file truncated\n")
    return change


# Nothing before the starting byte is written, however the file gets there,
# and only a file that really shrinks counts as truncated.  The same holds
# when the skip reads the file, as it does for a count too large for an
# offset and when the file is to be read as a stream.
@pytest.mark.parametrize("reading", [[], ["---presume-input-pipe"]],
                         ids=["seeking", "reading"])
@pytest.mark.parametrize("start, changes, want, reports", [
    ("+21", [], b"", b""),
    ("+21", [grow(b"abcde"), grow(b"fghijklmnopqrstuvwxyz")],
     b"klmnopqrstuvwxyz", b""),
    # Past the largest offset that a file system allows or a read reaches.
    ("+9223372036854775800", [grow(b"abcdefghijklmnopqrstuvwxyz")], b"",
     b""),
    # Past any offset at all.
    ("+9223372036854775809", [grow(b"abcdefghijklmnopqrstuvwxyz")], b"",
     b""),
    ("+18446744073709551615", [grow(b"abcdefghijklmnopqrstuvwxyz")], b"",
     b""),
    ("+21", [shrink_to(4), grow(b"x" * 30)], b"x" * 14,
     b"rivu: log: file truncated\n"),
], ids=["unchanged", "grows-past", "past-any-offset", "past-off_t",
        "largest-count", "shrinks-then-grows"])
def test_start_beyond_the_end_waits_for_the_file(background, tmp_path, start,
                                                 changes, want, reports,
                                                 reading):
    log = tmp_path / "log"
    log.write_bytes(b"0123456789")
    with watched_process("dies") as writer:
        # The header, flushed after the first pass of the loop that found
        # nothing, shows that rivu is following.
        bg = background(["-f", "-v", f"--pid={writer.pid}", "-c", start]
                        + reading + FAST + ["log"], cwd=tmp_path)
        expect_out(bg, b"==> log <==\n")
        for change in changes:
            change(bg, log)
        writer.kill()
        writer.wait()
        assert bg.wait_exit() == 0
    assert (bg.out, bg.err) == (b"==> log <==\n" + want, reports)


# A file that grows just to its starting line or byte still has nothing
# due, not even its header: the other input's next data needs none of its
# own.  The other input begins as the log is once at its start, so that
# only its last line is written.
@pytest.mark.parametrize("start, before, to_the_start, past", [
    (["-n", "+3"], b"a\n", b"b\n", b"c\n"),
    (["-c", "+21"], b"0123456789", b"x" * 10, b"past"),
], ids=["line", "byte"])
def test_file_just_at_its_start_has_nothing_due(background, tmp_path, start,
                                                before, to_the_start, past):
    (tmp_path / "log").write_bytes(before)
    (tmp_path / "other").write_bytes(before + to_the_start + b"other\n")
    bg = background(["-f"] + start + FAST + ["log", "other"], cwd=tmp_path)
    want = b"==> log <==\n\n==> other <==\nother\n"
    expect_out(bg, want)
    # The log polled first in each pass, it is seen at its start no later
    # than the other input's new line.
    append(tmp_path / "log", to_the_start)
    append(tmp_path / "other", b"more\n")
    want += b"more\n"
    expect_out(bg, want)
    append(tmp_path / "log", past)
    expect_out(bg, want + b"\n==> log <==\n" + past)
    assert bg.err == b""


# Nothing before the starting line is written, whatever pieces the file
# grows by, and standing inside a file, standard input counts its lines
# from there.  Each piece is appended (None: the file is truncated) while
# rivu is stopped right after a poll that found the file unchanged, so
# that the next poll sees it alone.
@TRACED
@pytest.mark.parametrize("how", ["operand", "standard-input"])
@pytest.mark.parametrize("start, data, pieces, want", [
    # A line split across appends counts once.
    ("+3", b"a\n", [b"b", b"\nc", b"\nd\n"], b"c\nd\n"),
    ("+3", b"a\n", [b"b\nc\nd\n"], b"c\nd\n"),
    # The skip ends with one append, the starting line comes with the next.
    ("+3", b"a\n", [b"b\n", b"c\n"], b"c\n"),
    # An empty file whose first line is to be left out.
    ("+2", b"", [b"name,size\n", b"x,1\n"], b"x,1\n"),
    # Short of the starting line, not even a header is written.
    ("+4", b"a\n", [b"b\n", b"c"], b""),
    # Truncation moves where reading resumes, not the lines left to skip.
    ("+3", b"a\n", [None, b"b\n", b"c\n"], b"c\n"),
], ids=["split-line", "several-lines", "exactly-to-the-start", "empty",
        "never-reached", "truncated"])
def test_start_line_not_yet_written_waits_for_the_file(
        background, wrapped_env, tmp_path, how, start, data, pieces, want):
    log = tmp_path / "log"
    before = b"before\n" if how == "standard-input" else b""
    log.write_bytes(before + data)
    other = b"o1\no2\no3\n"
    (tmp_path / "other").write_bytes(other)
    trace = tmp_path / "strace.log"
    # The first two status queries are the initial output's, the third is
    # the first poll's; rivu stops after each poll until the last piece is
    # read.
    stop = stop_at(trace, STATUS_CALLS, f"3..{2 * len(pieces) + 2}", log)
    name, operand = ((b"standard input", "-") if how == "standard-input"
                     else (b"log", "log"))
    with open(log, "rb") as stdin, watched_process("dies") as writer:
        stdin.seek(len(before))
        bg = background(["-f", f"--pid={writer.pid}", "-n", start] + FAST
                        + [operand, "other"], cwd=tmp_path, stdin=stdin,
                        env=wrapped_env(), wrapper=stop)
        for i, piece in enumerate(pieces):
            with stopped_under_strace(bg, trace, 2 * i + 1):
                if piece is None:
                    os.truncate(log, 0)
                else:
                    append(log, piece)
            # The next poll finds the piece and reads it.
            with stopped_under_strace(bg, trace, 2 * i + 2):
                pass
        writer.kill()
        writer.wait()
        assert bg.wait_exit() == 0
    initial = b"==> %s <==\n\n==> other <==\n%s" % (
        name, selection(other, "-n +K", int(start)))
    truncated = None in pieces
    header = b"\n==> %s <==\n" % name if want else b""
    reports = b"rivu: %s: file truncated\n" % name if truncated else b""
    assert (bg.out, bg.err) == (initial + header + want, reports)


# Nothing can ever be due from a start past any offset: not from the file
# that the name named before a rotation either, although its descriptor
# stands where it was, or where a read fails.
def test_start_past_any_offset_takes_nothing_of_a_replaced_file(background,
                                                                tmp_path):
    log = tmp_path / "log"
    log.write_bytes(b"0123456789")
    bg = background(["-F", "-v"] + SOON + ["-c", "+9223372036854775800"]
                    + FAST + ["log"], cwd=tmp_path)
    expect_out(bg, b"==> log <==\n")
    with stopped(bg):
        os.rename(log, tmp_path / "log.1")
        log.write_bytes(b"new\n")
    expect_out(bg, b"==> log <==\nnew\n")
    # Written before the new data, but read from another pipe.
    bg.wait_err(REPLACED)
    assert bg.err == REPLACED


# A file still short of its starting line or byte that grows but stays
# short, and whose name is then rotated: what it grew by lies before the
# start and is done with, so that the polls after find it unchanged and
# the name is reopened on their count; the new file under the name is
# written from its start, not skipped as if it were the old one.  The
# other input holds what lies before the start, then a line.
@pytest.mark.parametrize("start, first, growth, other_skipped", [
    (["-n", "+5"], b"1\n", b"2\n", b"o\n" * 4),
    (["-c", "+100"], b"0123456789", b"x" * 40, b"o" * 99),
], ids=["line", "byte"])
def test_name_rotated_short_of_its_start_is_taken_whole(
        background, tmp_path, start, first, growth, other_skipped):
    log = tmp_path / "log"
    log.write_bytes(first)
    other = tmp_path / "other"
    other.write_bytes(other_skipped + b"other\n")
    bg = background(["-F"] + SOON + FAST + start + ["log", "other"],
                    cwd=tmp_path)
    want = b"==> log <==\n\n==> other <==\nother\n"
    expect_out(bg, want)
    append(log, growth)
    # Output is flushed after a pass that found nothing new, whose poll of
    # the log came after the other input's new line was read: once the
    # line is out, the growth has been seen.
    append(other, b"more\n")
    want += b"more\n"
    expect_out(bg, want)
    with stopped(bg):
        os.rename(log, tmp_path / "log.1")
        log.write_bytes(b"new 1\nnew 2\n")
    want += b"\n==> log <==\nnew 1\nnew 2\n"
    expect_out(bg, want)
    bg.wait_err(REPLACED)
    assert bg.err == REPLACED


# Standard input may stand anywhere in a file: the starting byte counts from
# there, also while the file is still short of it.
def test_start_beyond_the_end_counts_from_where_standard_input_stands(
        background, tmp_path):
    log = tmp_path / "log"
    log.write_bytes(b"0123456789")
    with open(log, "rb") as stdin, watched_process("dies") as writer:
        stdin.seek(5)
        bg = background(["-f", "-v", f"--pid={writer.pid}", "-c", "+12"]
                        + FAST, stdin=stdin)
        expect_out(bg, b"==> standard input <==\n")
        # From the offset 5, the twelfth byte is the one at 16.
        append(log, b"abcdefghij")
        writer.kill()
        writer.wait()
        assert bg.wait_exit() == 0
    assert (bg.out, bg.err) == (b"==> standard input <==\nghij", b"")


# Standard input standing inside a regular file is followed from the
# offset it reached, whichever way its first part was found: the record
# then matches the file, and polls that find nothing new write nothing,
# not even a header.
@pytest.mark.parametrize("args, first", [
    (["-n", "+1"], b"fghij\n"),
    (["-n", "1"], b"fghij\n"),
    (["-c", "+1"], b"fghij\n"),
    (["-c", "3"], b"ij\n"),
    (["---presume-input-pipe", "-n", "1"], b"fghij\n"),
], ids=["-n +1", "-n 1", "-c +1", "-c 3", "as a stream"])
def test_standard_input_inside_a_file_is_followed_from_its_offset(
        background, tmp_path, args, first):
    (tmp_path / "in").write_bytes(b"abcdefghij\n")
    other = tmp_path / "other"
    other.write_bytes(b"x\n")
    with open(tmp_path / "in", "rb") as stdin:
        stdin.seek(5)
        bg = background(["-f"] + args + FAST + ["-", "other"], stdin=stdin,
                        cwd=tmp_path)
        want = b"==> standard input <==\n" + first + b"\n==> other <==\nx\n"
        expect_out(bg, want)
        for line in (b"y\n", b"z\n"):
            append(other, line)
            want += line
            expect_out(bg, want)
        append(tmp_path / "in", b"more\n")
        want += b"\n==> standard input <==\nmore\n"
        expect_out(bg, want)
        bg.stop()
    assert bg.out == want
