"""Documented examples run as written, each command line by sh in a
directory holding the files it names, with this build of rivu as "rivu"
on PATH; and the checks that the manual page and the README share."""

import os
import signal
import subprocess
import time

import pytest

from harness import WAIT


class Example:
    """One command line run by sh in DIRECTORY, in the foreground (run) or
    in the background with its output collected in files (start)."""

    def __init__(self, command, directory, env):
        self.command, self.directory, self.env = command, directory, env
        self.proc = None

    def run(self):
        return subprocess.run(["sh", "-c", self.command], cwd=self.directory,
                              env=self.env, stdout=subprocess.PIPE,
                              stderr=subprocess.PIPE, timeout=WAIT)

    def start(self):
        with open(self.directory / ".out", "wb") as out, \
             open(self.directory / ".err", "wb") as err:
            self.proc = subprocess.Popen(
                ["sh", "-c", self.command], cwd=self.directory, env=self.env,
                stdin=subprocess.DEVNULL, stdout=out, stderr=err,
                start_new_session=True)

    def out(self):
        return (self.directory / ".out").read_bytes()

    def wait_out(self, want):
        deadline = time.monotonic() + WAIT
        while self.out() != want:
            if time.monotonic() > deadline:
                pytest.fail(f"{self.command}: waited for {want!r}, "
                            f"got {self.out()!r}")
            time.sleep(0.02)

    def wait_exit(self):
        try:
            return self.proc.wait(WAIT)
        except subprocess.TimeoutExpired:
            pytest.fail(f"{self.command} did not end")

    def stop(self):
        if self.proc and self.proc.poll() is None:
            os.killpg(self.proc.pid, signal.SIGKILL)
            self.proc.wait()


def numbered(count, stem="line"):
    return b"".join(b"%s %d\n" % (stem.encode(), i)
                    for i in range(1, count + 1))


def follows_across_rotation(example):
    log = example.directory / "app.log"
    log.write_bytes(b"before the rotation\n")
    example.start()
    example.wait_out(b"before the rotation\n")
    # The log moved aside and a new one under its name, with no moment at
    # which the name is missing: a link to the old file, then a rename.
    os.link(log, example.directory / "app.log.1")
    fresh = example.directory / "app.log.new"
    fresh.write_bytes(b"first of the new log\nsecond\n")
    os.rename(fresh, log)
    example.wait_out(b"before the rotation\nfirst of the new log\nsecond\n")


def all_but_the_first_line(example):
    (example.directory / "table.csv").write_bytes(
        b"name,size\nsmall,1\nlarge,9\n")
    r = example.run()
    assert (r.returncode, r.stderr, r.stdout) == (0, b"",
                                                  b"small,1\nlarge,9\n")


def check(command, checks, directory, env):
    """Run COMMAND in DIRECTORY with ENV through its check in CHECKS, and
    end it if it is still running after."""
    example = Example(command, directory, env)
    try:
        checks[command](example)
    finally:
        example.stop()
