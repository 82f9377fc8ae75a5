"""The four selections (-n K, -n +K, -c K, -c +K), and the default of the
last 10 lines, on every kind of input, in short reads and from where
standard input stands, checked against their plain definitions
(harness's selection); and at the edges of regular files: starts beyond
the end, refused seeks, sizes that are not lengths, files that grow or
shrink while read.  The corpus of awkward inputs is in corpus.py."""

import array
import contextlib
import fcntl
import os
import random
import re
import tempfile
import termios
import threading
import time

import pytest
from hypothesis import HealthCheck, given, settings, strategies as st

from harness import (SEEK_CALLS, SELECTIONS, STREAMS, TRACED, WAIT, args_for,
                     around_the_end, error_text, run, runs, selection,
                     stop_at, stopped_under_strace, strace, traced)


def pending(fd):
    """The number of bytes waiting in the pipe whose end FD is."""
    count = array.array("i", [0])
    fcntl.ioctl(fd, termios.FIONREAD, count)
    return count[0]


@contextlib.contextmanager
def paced_pipe(data, sizes):
    """The read end of a pipe that delivers DATA in pieces of the SIZES in
    turn, each written only once the previous one has been read, so that
    every read returns exactly one piece."""
    r, w = os.pipe()
    done = threading.Event()

    def body():
        try:
            view, i = memoryview(data), 0
            while view and not done.is_set():
                n = sizes[i % len(sizes)]
                i += 1
                os.write(w, view[:n])  # at most 1024 bytes: never split
                view = view[n:]
                while pending(w) and not done.is_set():
                    time.sleep(0.0002)
        except BrokenPipeError:
            pass
        finally:
            os.close(w)
    thread = threading.Thread(target=body, daemon=True)
    thread.start()
    try:
        yield r
    finally:
        done.set()
        thread.join(WAIT)
        os.close(r)


PIECES = st.one_of(st.sampled_from([b"\n", b"\r\n", b"\0", b"x\n"]),
                   st.binary(max_size=40),
                   st.integers(900, 2100).map(lambda n: b"L" * n))
PROPERTY_COUNTS = st.one_of(st.integers(0, 40), st.integers(1000, 2100),
                            st.sampled_from([2 ** 63, 2 ** 64 - 1]))


@settings(max_examples=200, deadline=None, derandomize=True,
          suppress_health_check=[HealthCheck.too_slow])
@given(data=st.lists(PIECES, max_size=20).map(b"".join),
       option=st.sampled_from(SELECTIONS), k=PROPERTY_COUNTS,
       sizes=st.lists(st.integers(1, 1024), min_size=1, max_size=6))
def test_short_reads_agree_with_definition(rivu_path, data, option, k,
                                           sizes):
    want = selection(data, option, k)
    with paced_pipe(data, sizes) as r:
        from_pipe = run(args_for(option, k), stdin=r)
    assert (from_pipe.returncode, from_pipe.stderr) == (0, b"")
    assert from_pipe.stdout == want, sizes


# Plain text with lines of many lengths, so that a terminal delivers it in
# short reads of every size.
rng = random.Random(5)
TEXT = b"".join(b"%d:%s\n" % (i, b"t" * rng.randrange(120))
                for i in range(90)) + b"no newline at end"
del rng


def regular_file(directory, data, args):
    path = directory / "in"
    path.write_bytes(data)
    return run(args + [str(path)])


# A regular file and the streams: kind -> function (directory, data, args)
# -> the finished run.
INPUTS = {"file": regular_file, **STREAMS}
KINDS = [pytest.param(kind, marks=pytest.mark.pseudo_terminal)
         if kind == "terminal" else kind for kind in INPUTS]


@pytest.mark.parametrize("kind", KINDS)
@pytest.mark.parametrize("option", SELECTIONS)
def test_every_kind_of_input_agrees_with_definition(rivu_path, tmp_path,
                                                    kind, option):
    counts = {0, 1, 2, 5, 30, 45, 100, 1023, 1024, 1025, 2049, len(TEXT) - 1,
              len(TEXT), len(TEXT) + 1, 10 ** 9,
              *around_the_end(TEXT, option)}
    for args, k in runs(option, sorted(counts)):
        r = INPUTS[kind](tmp_path, TEXT, args)
        assert (r.returncode, r.stderr) == (0, b""), args
        assert r.stdout == selection(TEXT, option, k), args


@pytest.mark.parametrize("option", SELECTIONS)
@pytest.mark.parametrize("offset", [0, 5, 1024, 1500, len(TEXT),
                                    len(TEXT) + 1000, 10 ** 6])
def test_standard_input_at_an_offset_agrees_with_definition(
        rivu_path, tmp_path, option, offset):
    # Only the bytes after the offset count, as if they were the file.
    path = tmp_path / "in"
    path.write_bytes(TEXT)
    rest = TEXT[offset:]
    counts = {0, 1, 2, 10, 40, 45, 1024, *around_the_end(rest, option),
              *(k for k in (len(rest) - 1, len(rest), len(rest) + 1)
                if k >= 0)}
    for args, k in runs(option, sorted(counts)):
        with open(path, "rb") as f:
            os.lseek(f.fileno(), offset, os.SEEK_SET)
            r = run(args, stdin=f.fileno())
        assert (r.returncode, r.stderr) == (0, b""), args
        assert r.stdout == selection(rest, option, k), args


@pytest.mark.parametrize("args,data", [
    (["-n+3"], b"a\nb"),
    (["-n+4"], b"a\nb\n"),
    (["-n+2"], b""),
    (["-n+18446744073709551615"], b"a\nb\n"),
    (["-c+4"], b"a\nb"),
    (["-c+2"], b""),
    (["-c+100000"], b"a\nb" * 1000),
    (["-c+18446744073709551615"], b"a\nb\n"),
    # Past the largest offset a file system allows, or that fits a seek.
    (["-c+20T"], b"a\nb\n"),
    (["-c+9223372036854775808"], b"a\nb\n"),
], ids=lambda v: " ".join(v) if isinstance(v, list) else f"{len(v)}B")
def test_start_beyond_the_end_writes_nothing(rivu, write, args, data):
    path = write("in", data)
    with open(path, "rb") as at_offset:
        os.lseek(at_offset.fileno(), 1, os.SEEK_SET)
        for r in (rivu(args + [path]), rivu(args, stdin=data),
                  rivu(["---presume-input-pipe"] + args + [path]),
                  rivu(args, stdin=at_offset.fileno())):
            assert (r.returncode, r.stdout, r.stderr) == (0, b"", b"")


# File systems differ in how far a seek may go: some refuse a seek past
# their largest offset, others (tmpfs) accept it and refuse the read.
@pytest.mark.skipif(not os.path.isdir("/dev/shm"), reason="no /dev/shm")
@pytest.mark.parametrize("data", [b"", b"0123456789abcdefg"],
                         ids=["empty", "17B"])
@pytest.mark.parametrize("args", [["-c+8E"], ["-c+9223372036854774785"],
                                  ["-n+8E"], ["-n+18446744073709551615"]])
def test_start_beyond_the_end_on_tmpfs(rivu, args, data):
    with tempfile.NamedTemporaryFile(dir="/dev/shm") as f:
        f.write(data)
        f.flush()
        r = rivu(args + [f.name])
    assert (r.returncode, r.stdout, r.stderr) == (0, b"", b"")


# A seek refused with EINVAL means "past the largest offset" only for a
# start that does lie beyond the end of the file.
@TRACED
@pytest.mark.parametrize("start, error, status, message", [
    (7, "EINVAL", 1,
     b"in: cannot seek to relative offset 6: " + error_text("EINVAL")),
    (100, "EINVAL", 0, b""),
    (100, "EIO", 1, b"in: cannot seek to relative offset 99:"
     b" " + error_text("EIO")),
])
def test_refused_seek_to_the_start(wrapped_env, tmp_path, start, error,
                                   status, message):
    (tmp_path / "in").write_bytes(b"0123456789abcdefg")
    r = run([f"-c+{start}", "in"], cwd=tmp_path, env=wrapped_env(),
            wrapper=traced(tmp_path / "in", f"lseek:error={error}:when=1"))
    assert (r.returncode, r.stdout) == (status, b"")
    assert r.stderr == (b"rivu: " + message + b"\n" if message else b"")


# Kernel files report a size that is not their length: 0, or a page.  Those
# of integers in /proc/sys answer a read at any offset but 0 with the end of
# file.
@pytest.mark.parametrize("path", ["/proc/sys/kernel/ostype",
                                  "/proc/sys/kernel/pid_max",
                                  "/proc/sys/vm/overcommit_ratio",
                                  "/proc/sys/fs/file-max",
                                  "/sys/devices/system/cpu/online"])
@pytest.mark.parametrize("option,k", [("-n K", 1), ("-n K", 2), ("-c K", 2),
                                      ("-c K", 3), ("-c K", 5000),
                                      ("-n +K", 1), ("-c +K", 2),
                                      ("-c +K", 3)])
@pytest.mark.parametrize("how", ["operand", "standard-input"])
def test_files_whose_size_is_not_their_length(rivu, path, option, k, how):
    if not os.path.exists(path):
        pytest.skip(f"{path} does not exist on this system")
    with open(path, "rb") as f:
        data = f.read()
    if how == "operand":
        r = rivu(args_for(option, k) + [path])
    else:
        with open(path, "rb") as f:
            r = rivu(args_for(option, k), stdin=f.fileno())
    assert (r.returncode, r.stdout, r.stderr) == (
        0, selection(data, option, k), b"")


# Kernel files that refuse a seek to their end, with counts whose bytes do
# not change from one read to the next: a whole file that never changes,
# and the ends of files that do.
@pytest.mark.parametrize("path, k", [("/proc/version", 3),
                                     ("/proc/version", 5000),
                                     ("/proc/filesystems", 100),
                                     ("/proc/meminfo", 3),
                                     ("/proc/cpuinfo", 2),
                                     ("/proc/uptime", 1),
                                     ("/proc/stat", 1)])
def test_last_bytes_of_files_that_refuse_a_seek_to_their_end(rivu, write,
                                                            path, k):
    with open(path, "rb") as f:
        want = selection(f.read(), "-c K", k)
    other = write("other", b"other\n")
    args = args_for("-c K", k)
    with open(path, "rb") as f:
        from_stdin = rivu(args, stdin=f.fileno())
    # The run goes on with the next operand.
    both = rivu(args + [path, other])
    assert (from_stdin.returncode, from_stdin.stdout, from_stdin.stderr) == (
        0, want, b"")
    assert (both.returncode, both.stderr) == (0, b"")
    assert both.stdout == (b"==> %s <==\n%s\n==> %s <==\n%s"
                           % (path.encode(), want, other.encode(),
                              selection(b"other\n", "-c K", k)))


def bytes_read(env, tmp_path, path, args):
    """The bytes that rivu ARGS reads from PATH, counted by strace."""
    log = tmp_path / "strace.log"
    r = run(args + [str(path)], env=env,
            wrapper=strace("-o", str(log), "-e", "trace=read", "-P",
                           str(path)))
    assert r.returncode == 0, r.stderr
    results = re.findall(r"\bread\(.*\) += (\d+)$", log.read_text(), re.M)
    assert results, "strace saw no read"
    return sum(map(int, results))


# A file whose reads match its size is still read from its end: only the
# wanted bytes and less than one block more, also when its size is a
# multiple of the block.
@TRACED
@pytest.mark.parametrize("n_lines", [100_000, 146_285],
                         ids=["any-size", "1000-blocks"])
@pytest.mark.parametrize("args, wanted", [(["-n", "2"], 12), (["-c", "7"], 7),
                                          (["-c", "3000"], 3000)])
def test_regular_file_is_read_from_its_end(wrapped_env, tmp_path, args,
                                           wanted, n_lines):
    path = tmp_path / "in"
    path.write_bytes(b"a line\n" * n_lines + b"last\n")
    n_read = bytes_read(wrapped_env(), tmp_path, path, args)
    assert wanted <= n_read < wanted + 1024


# A file that grows while its last part is found and written: the last
# lines are those it held when its end was found, the last bytes those it
# held when they were sought, and nothing that comes later is written.
# rivu is stopped right after its first seeks, the second of which finds
# the end, and the file grows at each stop.
@TRACED
@pytest.mark.parametrize("args, want", [
    (["-n", "2"], b"line 2\nline 3\n"),
    # No more lines than wanted: the whole file.
    (["-n", "5"], b"line 1\nline 2\nline 3\n"),
    (["-c", "4"], b"n 1\n"),
])
def test_file_growing_while_it_is_written(background, wrapped_env, tmp_path,
                                          args, want):
    path = tmp_path / "in"
    path.write_bytes(b"line 1\nline 2\nline 3\n")
    trace = tmp_path / "strace.log"
    bg = background(args + [str(path)], env=wrapped_env(),
                    wrapper=stop_at(trace, SEEK_CALLS, "2..3", path))
    for n, more in enumerate([b"grown 1\n", b"grown 2\n"], 1):
        with stopped_under_strace(bg, trace, n):
            with open(path, "ab") as f:
                f.write(more)
    assert bg.wait_exit() == 0
    assert (bg.out, bg.err) == (want, b"")


# A file that shrinks after the seek to its last bytes, before they are
# read, gives the last bytes of what it holds then: whether the read finds
# the end inside the first block, or finds nothing at all.
@TRACED
@pytest.mark.parametrize("k, size", [(50, 7990), (3000, 5500), (50, 7900)])
def test_file_that_shrinks_before_its_last_bytes_are_read(
        background, wrapped_env, tmp_path, k, size):
    path = tmp_path / "in"
    data = b"".join(b"%07d\n" % i for i in range(1000))
    path.write_bytes(data)
    trace = tmp_path / "strace.log"
    # The third seek on the file, after the probes of its position and its
    # end, puts it at its last bytes.
    bg = background([f"-c{k}", str(path)], env=wrapped_env(),
                    wrapper=stop_at(trace, SEEK_CALLS, 3, path))
    with stopped_under_strace(bg, trace):
        os.truncate(path, size)
    assert bg.wait_exit() == 0
    assert (bg.out, bg.err) == (data[:size][-k:], b"")


@pytest.mark.parametrize("args,option,k", [
    ([], "-n K", 10),
    (args_for("-n +K", 2), "-n +K", 2),
    (args_for("-c +K", 2), "-c +K", 2),
    (args_for("-c K", 5), "-c K", 5),
], ids=["default", "-n+2", "-c+2", "-c5"])
def test_read_error_on_a_directory(rivu, write, tmp_path, monkeypatch, args,
                                   option, k):
    monkeypatch.chdir(tmp_path)
    os.mkdir("dir")
    data = b"one\ntwo\nthree\n"
    write("f", data)
    message = b"rivu: error reading 'dir': " + error_text("EISDIR") + b"\n"

    alone = rivu(args + ["dir"])
    assert (alone.returncode, alone.stdout, alone.stderr) == (1, b"", message)

    # The other operand is still handled, whichever comes first; the
    # directory's header is written before the read fails.
    want = selection(data, option, k)
    both = rivu(args + ["dir", "f"])
    assert (both.returncode, both.stderr) == (1, message)
    assert both.stdout == b"==> dir <==\n\n==> f <==\n" + want
    both = rivu(args + ["f", "dir"])
    assert (both.returncode, both.stderr) == (1, message)
    assert both.stdout == b"==> f <==\n" + want + b"\n==> dir <==\n"
