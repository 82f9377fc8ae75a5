"""Descriptor hygiene: files opened by name never take descriptors 0, 1 or
2, even when those are closed at start, a descriptor is held only while
its file is being read, and following more names than descriptors are
allowed loses nothing."""

import collections
import contextlib
import os
import re
import resource
import time

import pytest

from harness import (NO_SUCH_FILE, WAIT, pipe_name, required_tool, run,
                     syscall_names)
from follow_support import FAST, SOON, expect_out, stopped

# A system call on a descriptor that strace shows with its file's path,
# as in "read(3</dir/a>, ...".
CALL_ON_FILE = re.compile(rb"^\d+ +(\w+)\((\d+)<([^>]*)>(.*)$", re.M)

# The shell closes the descriptors named by the redirections, then becomes
# rivu with the arguments that follow.
CLOSING = {0: "<&-", 1: ">&-", 2: "2>&-"}


def traced_with_closed(trace, closed):
    """Wrapper words: rivu with the descriptors CLOSED closed at start, its
    descriptor calls written to TRACE with the paths of their files."""
    redirections = " ".join(CLOSING[fd] for fd in closed)
    return [required_tool("strace"), "-f", "-y", "-o", str(trace),
            "-e", "trace=%desc", "sh", "-c",
            f'exec "$0" "$@" {redirections}']


def low_descriptor_uses(trace, directory):
    """The calls that used descriptor 0, 1 or 2 for a file of DIRECTORY
    other than moving it up and closing it; and the files that were read."""
    misuse, read = [], set()
    fcntl = [os.fsencode(name) for name in syscall_names("fcntl")]
    for call, fd, path, rest in CALL_ON_FILE.findall(trace.read_bytes()):
        if not path.startswith(os.fsencode(directory) + b"/"):
            continue
        if int(fd) > 2:
            if call == b"read":
                read.add(os.path.basename(path))
        elif not (call == b"close"
                  or (call in fcntl and rest.startswith(b", F_DUPFD, 3)"))):
            misuse.append(b"%s(%s<%s>%s" % (call, fd, path, rest))
    return misuse, read


@pytest.mark.parametrize("closed", [(0,), (0, 2), (0, 1, 2)])
def test_named_files_never_take_the_standard_descriptors(wrapped_env,
                                                         tmp_path, closed):
    files = tmp_path / "files"
    files.mkdir()
    for name in "abc":
        (files / name).write_bytes(b"%s1\n%s2\n" % (name.encode(),
                                                     name.encode()))
    trace = tmp_path / "trace"
    r = run(["-n", "1", "a", "b", "c"], cwd=files, env=wrapped_env(),
            wrapper=traced_with_closed(trace, closed))
    assert low_descriptor_uses(trace, files) == ([], {b"a", b"b", b"c"})
    if 1 in closed:
        # Nothing can be written, nor the failure reported.
        assert r.returncode == 1
    else:
        assert r.returncode == 0
        assert r.stdout == (b"==> a <==\na2\n\n==> b <==\nb2\n"
                            b"\n==> c <==\nc2\n")


def test_reopened_names_never_take_the_standard_descriptors(
        wrapped_env, background, watched, tmp_path):
    files = tmp_path / "files"
    files.mkdir()
    log = files / "log"
    log.write_bytes(b"old\n")
    trace = tmp_path / "trace"
    bg = background(["-F", "-s", "0.05", f"--pid={watched.pid}", "log"],
                    cwd=files, env=wrapped_env(),
                    wrapper=traced_with_closed(trace, (0,)))
    bg.wait_out(b"old\n")
    os.rename(log, files / "log.1")
    log.write_bytes(b"new\n")
    bg.wait_out(b"old\nnew\n")
    watched.end()
    assert bg.wait_exit() == 0
    assert bg.out == b"old\nnew\n"
    assert bg.err == (b"rivu: 'log' has been replaced;"
                      b"  following end of new file\n")
    misuse, read = low_descriptor_uses(trace, files)
    assert misuse == []
    assert b"log" in read


def held_files(pid):
    """What the descriptors of process PID are open on, as /proc names
    it, sorted."""
    held = []
    for fd in os.listdir(f"/proc/{pid}/fd"):
        # One closed since the listing is no longer held.
        with contextlib.suppress(FileNotFoundError):
            held.append(os.readlink(f"/proc/{pid}/fd/{fd}"))
    return sorted(held)


# Following names through five rotations, a removal and a replacement by a
# directory, rivu ends up holding the standard descriptors and one on the
# file that the name it still follows names now: each file it was done
# with, the lost one and the one given up are closed.
def test_only_the_files_followed_now_are_held(background, tmp_path):
    log = tmp_path / "log"
    for name in ("log", "gone", "swapped"):
        (tmp_path / name).write_bytes(name.encode() + b"\n")
    bg = background(["-F", "-q"] + SOON + FAST + ["log", "gone", "swapped"],
                    cwd=tmp_path)
    want = b"log\ngone\nswapped\n"
    expect_out(bg, want)
    for i in range(1, 6):
        with stopped(bg):
            os.rename(log, tmp_path / f"log.{i}")
            log.write_bytes(b"log %d\n" % i)
        want += b"log %d\n" % i
        expect_out(bg, want)
    os.unlink(tmp_path / "gone")
    reports = (b"rivu: 'log' has been replaced;  following end of new file\n"
               * 5 + b"rivu: 'gone' has become inaccessible: "
               + NO_SUCH_FILE + b"\n")
    bg.wait_err(reports)
    with stopped(bg):
        os.unlink(tmp_path / "swapped")
        os.mkdir(tmp_path / "swapped")
    reports += (b"rivu: 'swapped' has been replaced with an unlirkable file;"
                b" giving up on this name\n")
    bg.wait_err(reports)
    assert bg.err == reports

    # Following by name, rivu keeps a descriptor in reserve for reopening,
    # on the root directory.
    want = sorted(["/dev/null", pipe_name(bg.proc.stdout.fileno()),
                   pipe_name(bg.proc.stderr.fileno()), os.path.realpath(log),
                   "/"])
    # Reopening the name, rivu holds its file twice for a moment.
    deadline = time.monotonic() + WAIT
    while (held := held_files(bg.proc.pid)) != want:
        if time.monotonic() > deadline:
            break
        time.sleep(0.02)
    assert held == want


def limit_descriptors():
    resource.setrlimit(resource.RLIMIT_NOFILE, (32, 32))


def test_many_operands_under_a_low_descriptor_limit(rivu, tmp_path):
    n = 2000
    for i in range(n):
        (tmp_path / f"f{i}").write_bytes(b"x\n%d\n" % i)
    r = rivu(["-n", "1"] + [f"f{i}" for i in range(n)], cwd=tmp_path,
             preexec_fn=limit_descriptors)
    assert (r.returncode, r.stderr) == (0, b"")
    assert r.stdout == b"\n".join(b"==> f%d <==\n%d\n" % (i, i)
                                  for i in range(n))


# Following more names than the soft limit on open descriptors allows.
N_NAMES = 1030
SOFT_LIMIT = 1024
NAMES = [f"f{i:04d}" for i in range(N_NAMES)]
CANNOT_OPEN = re.compile(rb"^rivu: cannot open '(f\d{4})' for reading: "
                         rb"Too many open files$", re.M)


def descriptor_limits(soft, hard):
    """A preexec function that sets rivu's limits on open descriptors."""
    return lambda: resource.setrlimit(resource.RLIMIT_NOFILE, (soft, hard))


def many_names(directory):
    for name in NAMES:
        (directory / name).write_bytes(b"%s 0\n" % name.encode())


def line_counts(out):
    """How often each line of OUT, headers and blank lines aside, came."""
    lines = [line for line in out.split(b"\n")
             if line and not line.startswith(b"==> ")]
    return collections.Counter(lines)


def accounted_for(bg):
    """Whether each of NAMES has been written by BG, or reported as not
    opened."""
    written = line_counts(bg.out)
    reported = set(CANNOT_OPEN.findall(bg.err))
    return all(b"%s 0" % name.encode() in written
               or name.encode() in reported for name in NAMES)


def passes_go_by(bg, directory, n=3):
    """Wait for N passes of the follow loop at least: each line appended to
    the first name shows up only in a pass after it was written."""
    for i in range(n):
        mark = b"f0000 mark %d %d\n" % (time.monotonic_ns(), i)
        with open(directory / "f0000", "ab") as f:
            f.write(mark)
        bg.wait_out(mark)


def test_every_name_is_followed_up_to_the_hard_limit(background, tmp_path):
    soft, hard = resource.getrlimit(resource.RLIMIT_NOFILE)
    if hard != resource.RLIM_INFINITY and hard < 4 * SOFT_LIMIT:
        if os.geteuid() != 0:
            pytest.skip(f"the hard limit on open descriptors is {hard}, and "
                        f"only root may raise it to {4 * SOFT_LIMIT}")
        hard = 4 * SOFT_LIMIT
    many_names(tmp_path)
    bg = background(["-F", "-s", "0.05"] + NAMES, cwd=tmp_path,
                    preexec_fn=descriptor_limits(SOFT_LIMIT, hard))
    for name in NAMES[::10]:
        with open(tmp_path / name, "ab") as f:
            f.write(b"%s 1\n" % name.encode())
    for name in NAMES[::10]:
        bg.wait_out(b"%s 1\n" % name.encode())
    passes_go_by(bg, tmp_path)
    counts = line_counts(bg.out)
    assert all(counts[b"%s 0" % name.encode()] == 1 for name in NAMES)
    assert all(counts[b"%s 1" % name.encode()] == 1 for name in NAMES[::10])
    assert bg.err == b""


# At the hard limit, the reopens that following by name makes find no
# descriptor free: that must not pass for the loss of a name.  Every
# unchanged poll reopens every name here.
def test_names_at_the_hard_limit_are_followed_without_loss(background,
                                                           tmp_path):
    many_names(tmp_path)
    bg = background(["-F", "--max-unchanged-stats=0", "-s", "0.05"] + NAMES,
                    cwd=tmp_path,
                    preexec_fn=descriptor_limits(SOFT_LIMIT, SOFT_LIMIT))
    passes_go_by(bg, tmp_path)
    # Standard error is read apart from standard output: wait until each
    # name has been written or reported.
    bg.wait_for(accounted_for, what="each name written or reported")
    unopened = [name.decode() for name in CANNOT_OPEN.findall(bg.err)]
    followed = [name for name in NAMES if name not in unopened]
    assert unopened and len(followed) > SOFT_LIMIT - 16, bg.err

    appended = followed[1::10]
    for name in appended:
        with open(tmp_path / name, "ab") as f:
            f.write(b"%s 1\n" % name.encode())
    rotated, given_up = followed[3], followed[7]
    os.rename(tmp_path / rotated, tmp_path / (rotated + ".1"))
    (tmp_path / rotated).write_bytes(b"%s new\n" % rotated.encode())
    # The descriptor that the name given up frees goes to the first name
    # that waits for one.
    os.rename(tmp_path / given_up, tmp_path / (given_up + ".1"))
    (tmp_path / given_up).mkdir()
    taken = unopened[0]
    for line in ([b"%s 1" % name.encode() for name in appended]
                 + [b"%s new" % rotated.encode(), b"%s 0" % taken.encode()]):
        bg.wait_out(line + b"\n")
    passes_go_by(bg, tmp_path)

    counts = line_counts(bg.out)
    assert max(counts.values()) == 1
    assert all(counts[b"%s 0" % name.encode()] == 1
               for name in followed + [taken])
    assert all(counts[b"%s 0" % name.encode()] == 0 for name in unopened[1:])
    reports = (
        b"".join(b"rivu: cannot open '%s' for reading: Too many open files\n"
                 % name.encode() for name in unopened)
        + b"rivu: '%s' has been replaced;  following end of new file\n"
        % rotated.encode()
        + b"rivu: '%s' has been replaced with an unlirkable file; giving up"
        b" on this name\n" % given_up.encode()
        + b"rivu: '%s' has become accessible\n" % taken.encode())
    # Standard error is read apart from standard output: wait for it too.
    bg.wait_err(reports)
    assert bg.err == reports
    # One descriptor per name followed, the standard ones and a few more.
    held = len(os.listdir(f"/proc/{bg.proc.pid}/fd"))
    assert held <= len(followed) + 3 + 4


# With one descriptor beyond the standard three, the one kept in reserve
# for reopening gives way to the name, present from the start or appearing
# later: following its data comes before seeing its rotation.
@pytest.mark.parametrize("present", [True, False], ids=["present",
                                                         "appearing"])
def test_one_free_descriptor_still_follows_a_name(background, tmp_path,
                                                  present):
    log = tmp_path / "one.log"
    if present:
        log.write_bytes(b"one\n")
    bg = background(["-F"] + FAST + ["one.log"], cwd=tmp_path,
                    preexec_fn=descriptor_limits(4, 4))
    reports = b""
    if not present:
        reports = (b"rivu: cannot open 'one.log' for reading: "
                   + NO_SUCH_FILE + b"\n")
        bg.wait_err(reports)
        log.write_bytes(b"one\n")
        reports += b"rivu: 'one.log' has appeared;  following end of new file\n"
    expect_out(bg, b"one\n")
    with open(log, "ab") as f:
        f.write(b"two\n")
    expect_out(bg, b"one\ntwo\n")
    bg.wait_err(reports)
    assert bg.err == reports
