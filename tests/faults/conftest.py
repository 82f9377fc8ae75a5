"""Fixtures of the fault-injection, descriptor, memory and soak tests.

These tests run the built rivu as the CLI tests do, so the CLI tests'
shared fixtures are loaded from tests/cli and offered here unchanged.  On
top of them: rivu under strace, which makes chosen system calls fail, and
under valgrind; both find the program as "rivu" on the PATH that
wrapped_env gives, so that its messages start with "rivu: " as elsewhere.
"""

import importlib.util
import os
import shutil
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
from cli_conftest import RIVU, base_env  # noqa: E402


def required_tool(name):
    """The path of NAME, a tool that the tests need: its absence is a
    failure of the test machine, not a reason to skip."""
    path = shutil.which(name)
    if path is None:
        pytest.fail(f"{name} is not installed: the tests need it "
                    f"(Debian package {name})")
    return path


@pytest.fixture(scope="session")
def wrapped_env(rivu_path, tmp_path_factory):
    """wrapped_env(**extra) -> an environment of base_env in which a
    wrapper finds this build of rivu as "rivu" on the PATH."""
    directory = tmp_path_factory.mktemp("bin")
    os.symlink(os.path.abspath(RIVU), directory / "rivu")
    search = os.pathsep.join([str(directory),
                              os.environ.get("PATH", "/usr/bin:/bin")])

    def make(**extra):
        return base_env(PATH=search, **extra)
    return make


def pipe_name(fd):
    """The name under which the kernel shows the pipe that FD belongs to."""
    return f"pipe:[{os.fstat(fd).st_ino}]"


@pytest.fixture(scope="session")
def inject():
    """inject(spec, path=None) -> the strace words that run rivu with the
    faults of SPEC (strace's syntax, such as "read:error=EIO:when=2").  With
    PATH (an absolute file name, or pipe_name of a pipe) only the calls on
    that file count and fail; "when" numbers them from 1."""
    strace = required_tool("strace")

    def words(spec, path=None):
        if path is None:
            only = []
        else:
            only = ["-P", os.path.realpath(path) if os.path.isabs(path)
                    else path]
        return [strace, "-f", "-o", os.devnull, *only, "-e",
                f"inject={spec}"]
    return words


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
