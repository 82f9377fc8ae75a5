"""Fixtures of the fault-injection, descriptor, memory and soak tests.

These tests run the built rivu as the CLI tests do, with the fixtures and
hooks that tests/conftest.py registers for both; on top of them, the
faults that strace injects, and a process to watch.
"""

import subprocess

import pytest

from harness import traced


@pytest.fixture(scope="session")
def inject():
    """inject(fault, path=None) -> the strace words that run rivu with
    FAULT ("SYSCALL:HOW"), as traced gives them."""
    return lambda fault, path=None: traced(path, fault)


class Watched:
    """A process for --pid to watch.  Ending it ends every rivu that
    watches it, which is how a run under a wrapper is stopped: killing
    strace would leave rivu running on its own."""

    def __init__(self):
        self.proc = subprocess.Popen(["sleep", "3600"])
        self.pid = self.proc.pid

    def end(self):
        self.proc.kill()
        # Reaped, so that probing the process no longer finds it.
        self.proc.wait()


@pytest.fixture
def watched(background):
    # Set up after background, so that it ends first: a run under a wrapper
    # stops when the watched process ends, before its pipes are drained.
    process = Watched()
    yield process
    process.end()
