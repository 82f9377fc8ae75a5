"""Following a log by name while it is rotated: by a real log rotator,
and by renames while a writer keeps appending."""

import os
import subprocess
import time

import pytest

from harness import (STATUS_CALLS, TRACED, WAIT, required_tool, stop_at,
                     stopped_under_strace)
from follow_support import FAST, append, expect_out, stopped, watched_process

REPLACED = b"rivu: 'app.log' has been replaced;  following end of new file\n"


@pytest.fixture
def logrotate(tmp_path):
    """logrotate(log, how) rotates LOG once, forced, with the directive HOW
    ("create" or "copytruncate"), from a configuration and a state file of
    the test's own."""
    program = required_tool("logrotate")

    def rotate(log, how):
        conf = tmp_path / "logrotate.conf"
        conf.write_text(f'"{log}" {{\n    rotate 5\n    {how}\n'
                        f'    nocompress\n    missingok\n}}\n')
        result = subprocess.run(
            [program, "-s", str(tmp_path / "logrotate.state"), "-f",
             str(conf)], capture_output=True, timeout=WAIT)
        assert result.returncode == 0, result.stderr
        assert (tmp_path / "app.log.1").exists(), "logrotate did not rotate"
    return rotate


def test_logrotate_create_is_seen_as_a_new_file(background, tmp_path,
                                                logrotate):
    log = tmp_path / "app.log"
    log.write_bytes(b"old 1\n")
    bg = background(["-F", "--max-unchanged-stats=1"] + FAST + ["app.log"],
                    cwd=tmp_path)
    want = b"old 1\n"
    expect_out(bg, want)
    # rivu sees the rotated log and the new one's first lines at once, so
    # the new file is copied from its start, not from where it was found.
    with stopped(bg):
        logrotate(log, "create")
        append(log, b"new 1\nnew 2\n")
    bg.wait_err(REPLACED)
    want += b"new 1\nnew 2\n"
    expect_out(bg, want)
    append(log, b"new 3\n")
    expect_out(bg, want + b"new 3\n")
    assert bg.err == REPLACED
    assert (tmp_path / "app.log.1").read_bytes() == b"old 1\n"


@pytest.mark.parametrize("mode", [["-f"], ["-F"]])
def test_logrotate_copytruncate_is_seen_as_truncation(background, tmp_path,
                                                      logrotate, mode):
    log = tmp_path / "app.log"
    log.write_bytes(b"old 1\nold 2\n")
    bg = background(mode + ["--max-unchanged-stats=1"] + FAST + ["app.log"],
                    cwd=tmp_path)
    want = b"old 1\nold 2\n"
    expect_out(bg, want)
    logrotate(log, "copytruncate")
    bg.wait_err(b"rivu: app.log: file truncated\n")
    append(log, b"new 1\n")
    expect_out(bg, want + b"new 1\n")
    assert bg.err == b"rivu: app.log: file truncated\n"
    assert (tmp_path / "app.log.1").read_bytes() == want


def test_every_line_once_and_in_order_across_rotations(background,
                                                       tmp_path):
    log = tmp_path / "app.log"
    log.write_bytes(b"line 1\n")
    bg = background(["-F", "--max-unchanged-stats=2", "-s", "0.05",
                     "app.log"], cwd=tmp_path)
    expect_out(bg, b"line 1\n")

    n = 1
    writer = open(log, "ab", buffering=0)

    def write_line():
        nonlocal n
        n += 1
        writer.write(b"line %d\n" % n)
        time.sleep(0.001)

    rotations = 4
    try:
        for rotation in range(1, rotations + 1):
            for _ in range(50):
                write_line()
            # The old log keeps its data under a new name while a new,
            # empty one takes the name in one step; the writer reopens.
            os.link(log, tmp_path / f"app.log.{rotation}")
            (tmp_path / "next").write_bytes(b"")
            os.rename(tmp_path / "next", log)
            writer.close()
            writer = open(log, "ab", buffering=0)
            # The old log no longer changes, so rivu reads it to its end
            # before it takes the new one.  Rotating again before rivu has
            # switched would skip a whole file, so keep writing until then.
            deadline = time.monotonic() + WAIT
            while bg.err.count(REPLACED) < rotation:
                if time.monotonic() > deadline:
                    pytest.fail(f"rotation {rotation} not noticed; "
                                f"stderr={bg.err!r}")
                write_line()
        for _ in range(50):
            write_line()
    finally:
        writer.close()

    expect_out(bg, b"".join(b"line %d\n" % i for i in range(1, n + 1)))
    assert bg.err == REPLACED * rotations


# More than a block of data left in the old log.
MANY = b"".join(b"old %d\n" % i for i in range(2, 400))


# What the old log got after rivu last looked at it comes before the new
# log's data: all of it, under its header when another input was written
# in between, and from a starting byte that the old log had not reached,
# only what it holds from there on.
@TRACED
@pytest.mark.parametrize("args, last_words, want", [
    (["app.log"], b"old 2\n", b"old 1\nold 2\nnew 1\n"),
    (["app.log"], MANY, b"old 1\n" + MANY + b"new 1\n"),
    (["app.log", "other"], b"old 2\n",
     b"==> app.log <==\nold 1\n\n==> other <==\nother\n"
     b"\n==> app.log <==\nold 2\nnew 1\n"),
    (["-c", "+9", "app.log"], b"old 2\n", b"d 2\nnew 1\n"),
], ids=["whole", "more-than-a-block", "after-another-input",
        "short-of-its-start"])
def test_what_the_replaced_file_still_holds_is_copied(
        background, wrapped_env, tmp_path, args, last_words, want):
    log = tmp_path / "app.log"
    log.write_bytes(b"old 1\n")
    (tmp_path / "other").write_bytes(b"other\n")
    trace = tmp_path / "strace.log"
    # rivu stops right after the status check of its third look at the log
    # (after the initial output, the first poll), which finds it unchanged;
    # every unchanged poll then reopens the name.
    stop = stop_at(trace, STATUS_CALLS, 3, log)
    with watched_process("dies") as writer:
        bg = background([f"--pid={writer.pid}", "-F",
                         "--max-unchanged-stats=0"] + FAST + args,
                        cwd=tmp_path, env=wrapped_env(), wrapper=stop)
        with stopped_under_strace(bg, trace):
            # Rotated while rivu looks away; the writer still adds to the
            # old log before it turns to the new one.
            os.rename(log, tmp_path / "app.log.1")
            log.write_bytes(b"new 1\n")
            append(tmp_path / "app.log.1", last_words)
        expect_out(bg, want)
        writer.kill()
        writer.wait()
        assert bg.wait_exit() == 0
    assert bg.err == REPLACED
