"""Helpers and fixtures for the tests that follow files while they change;
a test module that uses one of the fixtures imports it, which registers
it there."""

import contextlib
import os
import shutil
import signal
import stat
import subprocess
import tempfile
import time

import pytest

from harness import WAIT, base_env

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


# Reopen an unchanged name on the second unchanged poll instead of the sixth.
SOON = ["--max-unchanged-stats=1"]


APPEARED = b"rivu: 'log' has appeared;  following end of new file\n"


@contextlib.contextmanager
def watched_process(state):
    """A process that is alive until the test lets it die
    ("dies"), or that has ended already ("dead")."""
    proc = subprocess.Popen(["sleep", "300"])
    if state == "dead":
        proc.kill()
        proc.wait()
    try:
        yield proc
    finally:
        proc.kill()
        proc.wait()


NOBODY = 65534


def open_to_others(path):
    """Whether every directory from / down to PATH lets other users in."""
    path = os.path.abspath(path)
    while True:
        if not os.stat(path).st_mode & stat.S_IXOTH:
            return False
        if path == "/":
            return True
        path = os.path.dirname(path)


@pytest.fixture
def open_dir():
    """A directory that an unprivileged user may read, removed afterwards.
    The test's own directory, and TMPDIR itself, may be closed to others
    (mktemp -d makes 0700 directories): the first temporary directory open
    to others holds it."""
    bases = [tempfile.gettempdir(), "/tmp", "/dev/shm", "/var/tmp"]
    base = next((b for b in bases if os.path.isdir(b) and open_to_others(b)),
                None)
    if base is None:
        pytest.fail(f"none of {bases} is open to other users")
    path = tempfile.mkdtemp(prefix="rivu-follow-", dir=base)
    os.chmod(path, 0o755)
    yield path
    shutil.rmtree(path)


@pytest.fixture
def unprivileged(rivu_path, open_dir, wrapped_env):
    """Popen arguments that run rivu where permissions count: as nobody
    when the tests run as root, as the current user otherwise, with an
    environment in which a wrapper finds it as "rivu".  As nobody it runs
    a copy in OPEN_DIR: the checkout may be closed to others (a clone
    under /root is 0700)."""
    if os.geteuid() != 0:
        return {"env": wrapped_env()}
    copy = os.path.join(open_dir, "rivu")
    shutil.copy(rivu_path, copy)
    os.chmod(copy, 0o755)
    search = os.pathsep.join([open_dir,
                              os.environ.get("PATH", "/usr/bin:/bin")])
    return {"executable": copy, "env": base_env(PATH=search),
            "user": NOBODY, "group": NOBODY, "extra_groups": []}
