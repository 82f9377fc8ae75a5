"""Documented examples run as written, each command line by sh in a
directory holding the files it names, with this build of rivu as "rivu"
on PATH; and the checks that the manual page and the README share."""

import os
import subprocess

from follow_support import expect_out
from harness import WAIT, Background


class Example:
    """One command line run by sh in DIRECTORY, in the foreground (run) or
    in the background (start)."""

    def __init__(self, command, directory, env):
        self.command, self.directory, self.env = command, directory, env
        self.bg = None

    def run(self):
        return subprocess.run(["sh", "-c", self.command], cwd=self.directory,
                              env=self.env, stdout=subprocess.PIPE,
                              stderr=subprocess.PIPE, timeout=WAIT)

    def start(self):
        """The command running as a Background, sh and rivu in a process
        group of their own (the "rivu" that Background appends to a
        wrapper is sh's unused first argument)."""
        self.bg = Background([], env=self.env, cwd=self.directory,
                             wrapper=["sh", "-c", self.command, "sh"])
        return self.bg


def numbered(count, stem="line"):
    return b"".join(b"%s %d\n" % (stem.encode(), i)
                    for i in range(1, count + 1))


def follows_across_rotation(example):
    log = example.directory / "app.log"
    log.write_bytes(b"before the rotation\n")
    bg = example.start()
    expect_out(bg, b"before the rotation\n")
    # The log moved aside and a new one under its name, with no moment at
    # which the name is missing: a link to the old file, then a rename.
    os.link(log, example.directory / "app.log.1")
    fresh = example.directory / "app.log.new"
    fresh.write_bytes(b"first of the new log\nsecond\n")
    os.rename(fresh, log)
    expect_out(bg, b"before the rotation\nfirst of the new log\nsecond\n")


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
        if example.bg:
            example.bg.stop()
