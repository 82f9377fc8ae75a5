"""Counts, offsets and times beyond what 32 bits hold: counts of 2^32 and
more, a file of 3 GiB, modification times after 2038, and a followed file
that grows past 2 GiB.  The large files are sparse, so that their size
costs nothing."""

import calendar
import os

import pytest

from harness import selection
from follow_support import FAST, append, expect_out

GiB = 1 << 30

SEVENTEEN = b"abcdefghijklmnop\n"

# 2040-01-01 and 2041-01-01, 00:00 UTC.
IN_2040 = calendar.timegm((2040, 1, 1, 0, 0, 0))
IN_2041 = calendar.timegm((2041, 1, 1, 0, 0, 0))


@pytest.fixture(params=["operand", "standard-input"])
def read_file(request, rivu):
    """read_file(args, path) -> rivu ARGS run on the regular file PATH,
    named as an operand or given as standard input."""
    def read(args, path):
        if request.param == "operand":
            return rivu(args + [str(path)])
        with open(path, "rb") as f:
            return rivu(args, stdin=f.fileno())
    return read


def sparse_file(path, size, tail):
    """PATH made a sparse file of SIZE bytes that ends in TAIL."""
    with open(path, "wb") as f:
        f.truncate(size - len(tail))
        f.seek(size - len(tail))
        f.write(tail)


@pytest.mark.parametrize("option, k", [
    ("-c K", 2**32), ("-c K", 2**32 + 3), ("-c +K", 2**32 + 2),
    ("-c +K", 2**63 + 1), ("-n K", 2**32 + 1), ("-n +K", 2**32 + 2),
])
def test_counts_of_2_32_and_more(read_file, tmp_path, option, k):
    path = tmp_path / "f"
    path.write_bytes(SEVENTEEN)
    # Attached, so that "-c" never stands alone as the historical form.
    unit, form = option.split()
    r = read_file([unit + form.replace("K", str(k))], path)
    assert (r.returncode, r.stdout, r.stderr) == (
        0, selection(SEVENTEEN, option, k), b"")


@pytest.mark.parametrize("args, want", [
    (["-n2"], b"y\nz\n"),
    (["-c4"], b"y\nz\n"),
    (["-c+3221225472"], b"\0x\ny\nz\n"),
])
def test_file_of_3_gib(read_file, tmp_path, args, want):
    path = tmp_path / "big"
    sparse_file(path, 3 * GiB + 6, b"x\ny\nz\n")
    r = read_file(args, path)
    assert (r.returncode, r.stdout, r.stderr) == (0, want, b"")


def test_file_dated_after_2038_is_read(read_file, tmp_path):
    path = tmp_path / "log"
    path.write_bytes(b"one\n")
    os.utime(path, (IN_2040, IN_2040))
    r = read_file([], path)
    assert (r.returncode, r.stdout, r.stderr) == (0, b"one\n", b"")


FOLLOW_MODES = pytest.mark.parametrize(
    "follow", [["-f"], ["-F", "--max-unchanged-stats=1"]],
    ids=["descriptor", "name"])


@FOLLOW_MODES
def test_file_dated_after_2038_is_followed(background, tmp_path, follow):
    path = tmp_path / "log"
    path.write_bytes(b"one\n")
    os.utime(path, (IN_2040, IN_2040))
    bg = background(follow + FAST + [str(path)])
    expect_out(bg, b"one\n")
    append(path, b"two\n")
    os.utime(path, (IN_2041, IN_2041))
    expect_out(bg, b"one\ntwo\n")
    assert bg.err == b""


@FOLLOW_MODES
def test_followed_file_grows_past_2_gib(background, tmp_path, follow):
    path = tmp_path / "log"
    sparse_file(path, 2 * GiB - 1, b"\nbefore\n")
    bg = background(follow + ["-n", "1"] + FAST + [str(path)])
    expect_out(bg, b"before\n")
    append(path, b"after\n")
    expect_out(bg, b"before\nafter\n")
    append(path, b"and more\n")
    expect_out(bg, b"before\nafter\nand more\n")
    assert bg.err == b""
