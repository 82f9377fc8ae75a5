"""Fixtures of the fault-injection, descriptor, memory and soak tests.

These tests run the built rivu as the CLI tests do, so the CLI tests'
shared fixtures are loaded from tests/cli and offered here unchanged.  On
top of them: the faults that strace injects, and a process to watch.
"""

import importlib.util
import os
import subprocess
import sys

import pytest

CLI_TESTS = os.path.join(os.path.dirname(os.path.abspath(__file__)),
                         os.pardir, "cli")
# For the CLI tests' other helper modules, such as follow_support.
sys.path.insert(0, CLI_TESTS)

_spec = importlib.util.spec_from_file_location(
    "cli_conftest", os.path.join(CLI_TESTS, "conftest.py"))
cli_conftest = importlib.util.module_from_spec(_spec)
sys.modules["cli_conftest"] = cli_conftest
_spec.loader.exec_module(cli_conftest)

from cli_conftest import *  # noqa: E402,F401,F403  (fixtures and helpers)
from cli_conftest import traced  # noqa: E402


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
