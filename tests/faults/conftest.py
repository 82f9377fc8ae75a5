"""Fixtures of the fault-injection, descriptor, memory and soak tests.

These tests run the built rivu as the CLI tests do, with the CLI tests'
fixtures and hooks, registered here as in tests/cli; on top of them, the
faults that strace injects, and a process to watch.
"""

import os
import subprocess
import sys

import pytest

# The CLI tests' modules: their fixtures and hooks, and the helpers that
# run rivu, whose assertions pytest shows in full (see tests/cli).
pytest.register_assert_rewrite("follow_support", "harness",
                               "shared_fixtures")
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)),
                                os.pardir, "cli"))

from shared_fixtures import (  # noqa: E402,F401  (registered by being named here)
    background, pytest_configure, pytest_runtest_makereport,
    pytest_runtest_setup, rivu, rivu_path, wrapped_env, write)
from harness import traced  # noqa: E402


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
