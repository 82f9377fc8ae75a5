"""Helpers for the tests that follow files while they change."""

import contextlib
import os
import signal
import time

import pytest

from harness import WAIT

# Short polls, so that a test sees rivu react within a fraction of a second.
FAST = ["-s", "0.1"]


def append(path, data):
    with open(path, "ab") as f:
        f.write(data)


def process_state(pid):
    """The one-letter state of process PID from /proc."""
    with open(f"/proc/{pid}/stat") as f:
        # The command name in parentheses may hold blanks; the state follows.
        return f.read().rsplit(")", 1)[1].split()[0]


@contextlib.contextmanager
def stopped(bg):
    """Keep rivu stopped while the body changes files, so that it sees the
    changes only all together, never a state in between."""
    os.kill(bg.proc.pid, signal.SIGSTOP)
    try:
        deadline = time.monotonic() + WAIT
        while process_state(bg.proc.pid) not in ("T", "t"):
            if time.monotonic() > deadline:
                pytest.fail("rivu did not stop")
            time.sleep(0.01)
        yield
    finally:
        os.kill(bg.proc.pid, signal.SIGCONT)


def expect_out(bg, want):
    """Wait until rivu has written as much as WANT, then compare."""
    bg.wait_for(lambda b: len(b.out) >= len(want), what=f"stdout {want!r}")
    assert bg.out == want


def wait_for_clock_past(path, scratch):
    """Wait until a file written now gets a later modification time than
    PATH has, so that the next change to PATH changes its time even where
    file times are coarse."""
    then = os.stat(path).st_mtime_ns
    deadline = time.monotonic() + WAIT
    while True:
        with open(scratch, "wb"):
            pass
        if os.stat(scratch).st_mtime_ns > then:
            return
        if time.monotonic() > deadline:
            pytest.fail("file times do not advance")
        time.sleep(0.001)
