"""The last lines of every kind of input, headers and the run's errors."""

import os
import random
import subprocess

import pytest

from harness import STREAMS, base_env, command, run, selection


TEXT = b"".join(b"line %d\n" % i for i in range(1, 31))

# Shapes that the backward scan and the stream reader both must get right.
SHAPES = {
    "empty": b"",
    "one-byte": b"x",
    "unterminated": b"a\nb\nc",
    "only-newlines": b"\n" * 25,
    "empty-lines": b"x\n\n\n",
    "no-newline": b"y" * 5000,
    "long-lines": b"".join(bytes([65 + i]) * (1500 + i) + b"\n"
                           for i in range(12)),
    "block-multiple": (b"z" * 1023 + b"\n") * 4,
    "block-multiple-plus-one": (b"z" * 1023 + b"\n") * 4 + b"q",
    "block-multiple-minus-one": (b"z" * 1023 + b"\n") * 3 + b"z" * 1023,
    "awkward-bytes": b"nul\0byte\ncr\r\nbad\xff\xfe utf8\n\x80\x81\n" * 20,
    "text": TEXT,
}
COUNTS = [None, 1, 2, 3, 10, 11, 24, 25, 26, 1000]


def count_args(k):
    return [] if k is None else ["-n", str(k)]


@pytest.mark.parametrize("shape", SHAPES)
@pytest.mark.parametrize("k", COUNTS)
def test_regular_file_and_pipe_agree_with_definition(rivu, write, shape, k):
    data = SHAPES[shape]
    want = selection(data, "-n K", 10 if k is None else k)
    path = write("in", data)

    from_file = rivu(count_args(k) + [path])
    from_pipe = rivu(count_args(k), stdin=data)

    assert (from_file.returncode, from_file.stderr) == (0, b"")
    assert from_file.stdout == want
    assert (from_pipe.returncode, from_pipe.stdout) == (0, want)


@pytest.mark.parametrize("kind", STREAMS)
@pytest.mark.parametrize("k", [None, 1, 5, 30, 100])
def test_streams_give_the_last_lines_of_the_file(rivu, write, tmp_path, kind,
                                                 k):
    # Plain text lines: a terminal in canonical mode passes them unchanged.
    data = TEXT + b"last line without newline"
    from_file = rivu(count_args(k) + [write("in", data)])
    from_stream = STREAMS[kind](tmp_path, data, count_args(k))
    assert from_stream.returncode == 0, from_stream.stderr
    assert from_stream.stdout == from_file.stdout
    assert from_file.stdout == selection(data, "-n K",
                                         10 if k is None else k)


@pytest.mark.parametrize("offset", [0, 5, 1024, 1500, len(TEXT), 10 ** 6])
@pytest.mark.parametrize("k", [2, 10, 40])
def test_last_lines_of_standard_input_at_an_offset(rivu, write, offset, k):
    path = write("in", TEXT * 20)
    with open(path, "rb") as f:
        os.lseek(f.fileno(), offset, os.SEEK_SET)
        r = rivu(["-n", str(k)], stdin=f.fileno())
    assert (r.returncode, r.stderr) == (0, b"")
    assert r.stdout == selection((TEXT * 20)[offset:], "-n K", k)


@pytest.mark.parametrize("k", [10, 5000, 300000])
def test_several_megabytes(rivu, write, k):
    rng = random.Random(7)
    data = b"".join(b"%d %s\n" % (i, b"w" * rng.randrange(0, 200))
                    for i in range(60000)) + b"last"
    assert len(data) > 5_000_000
    want = selection(data, "-n K", k)
    assert rivu(["-n", str(k), write("big", data)]).stdout == want
    assert rivu(["-n", str(k)], stdin=data).stdout == want


def test_headers_between_several_inputs(rivu, write):
    a = write("a", b"one\ntwo\n")
    b = write("b", b"no newline")
    c = write("c", b"three\n")
    r = rivu(["-n", "1", a, "-", b, c], stdin=b"from stdin\n")
    assert r.returncode == 0
    assert r.stdout == (b"==> %s <==\ntwo\n"
                        b"\n==> standard input <==\nfrom stdin\n"
                        b"\n==> %s <==\nno newline"
                        b"\n==> %s <==\nthree\n"
                        % (a.encode(), b.encode(), c.encode()))


def test_failed_first_operand_leaves_the_next_header_first(rivu, write,
                                                            tmp_path):
    write("b", b"data\n")
    r = rivu(["x", "b"], cwd=tmp_path)
    assert r.returncode == 1
    assert r.stdout == b"==> b <==\ndata\n"
    assert r.stderr == (b"rivu: cannot open 'x' for reading: "
                        b"No such file or directory\n")


def test_error_follows_the_output_written_before_it(rivu_path, write,
                                                    tmp_path):
    write("a", b"first\n")
    argv, executable = command(["a", "missing", "a"])
    r = subprocess.run(argv, executable=executable, env=base_env(),
                       cwd=tmp_path,
                       stdout=subprocess.PIPE, stderr=subprocess.STDOUT)
    assert r.returncode == 1
    assert r.stdout == (b"==> a <==\nfirst\n"
                        b"rivu: cannot open 'missing' for reading: "
                        b"No such file or directory\n"
                        b"\n==> a <==\nfirst\n")


def test_directory_operand_is_a_read_error(rivu, tmp_path, monkeypatch):
    monkeypatch.chdir(tmp_path)
    os.mkdir("dir")
    r = rivu(["dir"])
    assert r.returncode == 1
    assert r.stdout == b""
    assert r.stderr == b"rivu: error reading 'dir': Is a directory\n"


def test_count_zero_touches_no_operand(rivu):
    r = rivu(["-n", "0", "/nonexistent/x", "-"], stdin=None)
    assert (r.returncode, r.stdout, r.stderr) == (0, b"", b"")


@pytest.mark.parametrize("size", [100, 200000])
def test_write_error_on_a_full_device(rivu, write, size):
    path = write("in", b"x" * (size - 1) + b"\n")
    with open("/dev/full", "wb") as full:
        r = rivu(["-n", "1", path], stdout=full)
    assert r.returncode == 1
    assert r.stderr == b"rivu: write error: No space left on device\n"


def close_stdout():
    os.close(1)


def test_closed_standard_output_never_written(rivu, write):
    r = rivu([write("empty", b"")], stdout=None, preexec_fn=close_stdout)
    assert (r.returncode, r.stderr) == (0, b"")


def test_closed_standard_output_written(rivu, write):
    r = rivu([write("in", b"data\n")], stdout=None, preexec_fn=close_stdout)
    assert r.returncode == 1
    assert r.stderr == b"rivu: write error: Bad file descriptor\n"


def test_program_name_as_invoked(write, tmp_path):
    with open("/dev/full", "wb") as full:
        r = run(["missing", write("in", b"x\n")], stdout=full,
                argv0="./some/dir/rivu", cwd=tmp_path)
    assert r.returncode == 1
    assert r.stderr == (b"./some/dir/rivu: cannot open 'missing' for reading:"
                        b" No such file or directory\n"
                        b"./some/dir/rivu: write error: "
                        b"No space left on device\n")
