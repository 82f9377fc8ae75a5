"""Headers between the inputs, and the errors of a run: what is written
before and after each, and the status.  What each input gives is checked
in test_selections.py and the corpus (corpus.py)."""

import os
import subprocess

import pytest

from harness import base_env, command, error_text, run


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
                        + error_text("ENOENT") + b"\n")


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
                        + error_text("ENOENT") + b"\n"
                        b"\n==> a <==\nfirst\n")


def test_count_zero_touches_no_operand(rivu):
    r = rivu(["-n", "0", "/nonexistent/x", "-"], stdin=None)
    assert (r.returncode, r.stdout, r.stderr) == (0, b"", b"")


@pytest.mark.parametrize("size", [100, 200000])
def test_write_error_on_a_full_device(rivu, write, size):
    path = write("in", b"x" * (size - 1) + b"\n")
    with open("/dev/full", "wb") as full:
        r = rivu(["-n", "1", path], stdout=full)
    assert r.returncode == 1
    assert r.stderr == b"rivu: write error: " + error_text("ENOSPC") + b"\n"


def close_stdout():
    os.close(1)


def test_closed_standard_output_never_written(rivu, write):
    r = rivu([write("empty", b"")], stdout=None, preexec_fn=close_stdout)
    assert (r.returncode, r.stderr) == (0, b"")


def test_closed_standard_output_written(rivu, write):
    r = rivu([write("in", b"data\n")], stdout=None, preexec_fn=close_stdout)
    assert r.returncode == 1
    assert r.stderr == b"rivu: write error: " + error_text("EBADF") + b"\n"


def test_program_name_as_invoked(write, tmp_path):
    with open("/dev/full", "wb") as full:
        r = run(["missing", write("in", b"x\n")], stdout=full,
                argv0="./some/dir/rivu", cwd=tmp_path)
    assert r.returncode == 1
    assert r.stderr == (b"./some/dir/rivu: cannot open 'missing' for reading:"
                        b" " + error_text("ENOENT") + b"\n"
                        b"./some/dir/rivu: write error: "
                        + error_text("ENOSPC") + b"\n")
