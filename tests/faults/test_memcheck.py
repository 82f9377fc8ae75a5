"""rivu under valgrind's memcheck: representative runs on files, pipes and
failing inputs, and a short follow through a rotation and a truncation,
make no invalid access or use of uninitialised memory and lose no block
for good."""

import os
import re

import pytest

from harness import NUMBERED, compiled_locale, required_tool, run

# A report of valgrind's starts with its "==PID==" prefix.
REPORT = re.compile(rb"^==\d+==", re.M)


@pytest.fixture(scope="session")
def memcheck():
    """Wrapper words: rivu under memcheck, whose status is 99 after an error
    or a definitely lost block."""
    return [required_tool("valgrind"), "-q", "--error-exitcode=99",
            "--leak-check=full", "--errors-for-leak-kinds=definite",
            "--show-leak-kinds=definite"]


@pytest.fixture
def inputs(tmp_path):
    """A directory with a 3000-line file "a", a short file "b" and a
    directory "dir"."""
    (tmp_path / "a").write_bytes(NUMBERED)
    (tmp_path / "b").write_bytes(b"one\ntwo")
    (tmp_path / "dir").mkdir()
    return tmp_path


# (arguments, copies of NUMBERED on standard input, exit status)
RUNS = [
    # Regular files: the backward scan, seeking, skipping.
    (["-n", "3", "a", "b"], 0, 0),
    (["-n", "2000", "a"], 0, 0),
    (["-c", "100", "a"], 0, 0),
    (["-n", "+2990", "a"], 0, 0),
    (["-c", "+14990", "a"], 0, 0),
    # Streams: the block lists grow, recycle their front and are freed.
    (["-n", "5"], 10, 0),
    (["-n", "2000"], 10, 0),
    (["-c5000"], 10, 0),
    (["-n", "+10", "-"], 1, 0),
    (["-c+100000"], 10, 0),
    # Failing inputs and arguments.
    (["missing", "a"], 0, 1),
    (["dir"], 0, 1),
    (["-c", "5", "dir"], 0, 1),
    (["-f", "dir"], 0, 1),
    (["-n", "x"], 0, 1),
    (["--follow=sideways", "a"], 0, 1),
    # A long name with bytes that are quoted as escapes.
    (["missing-" + "\u00e9" * 300], 0, 1),
    (["--help"], 0, 0),
]


@pytest.mark.parametrize("args, copies, status", RUNS,
                         ids=[" ".join(args)[:40] for args, *_ in RUNS])
def test_clean_run(memcheck, wrapped_env, inputs, args, copies, status):
    r = run(args, stdin=NUMBERED * copies, cwd=inputs, env=wrapped_env(),
            wrapper=memcheck)
    assert REPORT.findall(r.stderr) == [], r.stderr.decode(errors="replace")
    assert r.returncode == status


def test_clean_run_in_a_utf8_locale(memcheck, wrapped_env, inputs):
    # Names in messages are decoded as multibyte text: valid characters,
    # an invalid byte and a truncated sequence.
    name = "\u00e9t\u00e9-\u2018x\u2019".encode() + b"\xff-\xe2\x82"
    locale = compiled_locale("en_US").env
    env = wrapped_env(LOCPATH=locale["LOCPATH"], LC_ALL=locale["LC_ALL"])
    r = run([name, "a"], cwd=inputs, env=env, wrapper=memcheck)
    assert REPORT.findall(r.stderr) == [], r.stderr.decode(errors="replace")
    assert r.returncode == 1


def test_clean_follow(memcheck, wrapped_env, background, watched, tmp_path):
    log = tmp_path / "log"
    log.write_bytes(b"old\n")
    bg = background(["-F", "-s", "0.05", f"--pid={watched.pid}", "log"],
                    cwd=tmp_path, env=wrapped_env(), wrapper=memcheck)
    bg.wait_out(b"old\n")
    os.rename(log, tmp_path / "log.1")
    log.write_bytes(b"new\n")
    bg.wait_out(b"old\nnew\n")
    log.write_bytes(b"")
    bg.wait_err(b"file truncated\n")
    with open(log, "ab") as f:
        f.write(b"after\n")
    bg.wait_out(b"old\nnew\nafter\n")
    watched.end()
    status = bg.wait_exit()
    assert REPORT.findall(bg.err) == [], bg.err.decode(errors="replace")
    assert status == 0
