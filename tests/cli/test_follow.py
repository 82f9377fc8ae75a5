"""Following inputs by descriptor after the initial output: appended
data, headers, truncation, the end that the watched process sets, and the
streams.  Following names is in test_follow_names.py, following from a
start beyond the end in test_follow_starts.py."""

import os
import select
import signal
import socket
import subprocess
import time

import pytest

from harness import (NO_SUCH_FILE, STATUS_CALLS, TRACED, WAIT, base_env,
                     command, error_text, fifos, pty_pair, stop_at,
                     stopped_under_strace)
from follow_support import (  # noqa: F401  (fixtures, registered by name)
    APPEARED, FAST, SOON, append, expect_out, open_dir, unprivileged,
    wait_for_clock_past, watched_process)


@pytest.mark.parametrize("how", ["operand", "standard-input"])
def test_appended_data_is_copied_by_descriptor(background, write, how):
    path = write("log", b"one\ntwo\n")
    if how == "operand":
        bg = background(["-f"] + FAST + [path])
    else:
        with open(path, "rb") as f:
            bg = background(["-f"] + FAST, stdin=f)
    want = b"one\ntwo\n"
    expect_out(bg, want)
    # A line, a block of several reads, and a line still unterminated.
    for more in (b"three\n", b"x" * 5000 + b"\n", b"no newline"):
        append(path, more)
        want += more
        expect_out(bg, want)
    assert bg.err == b""


def test_headers_mark_each_switch_of_input(background, tmp_path):
    a, b = tmp_path / "a", tmp_path / "b"
    a.write_bytes(b"a0\n")
    b.write_bytes(b"b0\n")
    bg = background(["-f"] + FAST + ["a", "b"], cwd=tmp_path)
    want = b"==> a <==\na0\n\n==> b <==\nb0\n"
    expect_out(bg, want)
    steps = [
        # b was written last, so a's first data needs its header again.
        (lambda: append(a, b"a1\n"), b"\n==> a <==\na1\n"),
        (lambda: append(a, b"a2\n"), b"a2\n"),
        (lambda: append(b, b"b1\n"), b"\n==> b <==\nb1\n"),
        # A new time without new data still switches: a bare header.
        (lambda: os.utime(a, ns=(0, 123456789)), b"\n==> a <==\n"),
        (lambda: append(b, b"b2\n"), b"\n==> b <==\nb2\n"),
    ]
    for change, more in steps:
        change()
        want += more
        expect_out(bg, want)
    assert bg.err == b""


# What the file holds once truncated is never copied.
@pytest.mark.parametrize("size", [0, 4])
def test_truncation_is_reported_and_copying_resumes_at_the_new_end(
        background, tmp_path, size):
    (tmp_path / "log").write_bytes(b"one\ntwo\n")
    bg = background(["-f"] + FAST + ["log"], cwd=tmp_path)
    want = b"one\ntwo\n"
    expect_out(bg, want)

    os.truncate(tmp_path / "log", size)
    bg.wait_err(b"rivu: log: file truncated\n")
    append(tmp_path / "log", b"three\n")
    expect_out(bg, want + b"three\n")
    assert bg.err == b"rivu: log: file truncated\n"


# A truncation writes nothing, so it changes nothing of which input the
# output shows: the truncated input's next data comes under its own header
# when the other input's came last, and without one when its own did.
@pytest.mark.parametrize("shown_last, header", [
    ("other", b"\n==> log <==\n"),
    ("log", b""),
])
def test_truncated_input_gets_its_header_when_another_was_shown(
        background, tmp_path, shown_last, header):
    for name in ("log", "other"):
        (tmp_path / name).write_bytes(name.encode() + b"\n")
    bg = background(["-f"] + FAST + ["log", "other"], cwd=tmp_path)
    want = b"==> log <==\nlog\n\n==> other <==\nother\n"
    expect_out(bg, want)
    if shown_last == "log":
        append(tmp_path / "log", b"more\n")
        want += b"\n==> log <==\nmore\n"
        expect_out(bg, want)
    os.truncate(tmp_path / "log", 0)
    bg.wait_err(b"rivu: log: file truncated\n")
    append(tmp_path / "log", b"again\n")
    expect_out(bg, want + header + b"again\n")
    assert bg.err == b"rivu: log: file truncated\n"


# A kernel file's status says nothing of its data: /proc's files report a
# size of 0, /sys's attributes a page, whatever they hold.  Neither size
# tells a truncation or a change that would call for its header, whose
# only one is the initial.  A log that was empty at first is no such file:
# once it has grown, a truncation back to 0 is one.
@pytest.mark.parametrize("kernel_file", ["/proc/sys/kernel/pid_max",
                                         "/sys/devices/system/cpu/online"])
@pytest.mark.parametrize("mode", [["-f"], ["-F"] + SOON])
def test_kernel_file_status_tells_neither_change_nor_truncation(
        background, tmp_path, mode, kernel_file):
    if not os.path.exists(kernel_file):
        pytest.skip(f"no {kernel_file}: mount /proc and /sys, or bind-mount "
                    f"them in a chroot")
    with open(kernel_file, "rb") as f:
        data = f.read()
    log = tmp_path / "log"
    log.write_bytes(b"")
    bg = background(mode + FAST + [kernel_file, "log"], cwd=tmp_path)
    want = b"==> %s <==\n%s\n==> log <==\n" % (kernel_file.encode(), data)
    expect_out(bg, want)
    # Each line seen means that rivu has polled both inputs since.
    for i in range(3):
        append(log, b"%d\n" % i)
        want += b"%d\n" % i
        expect_out(bg, want)
    os.truncate(log, 0)
    bg.wait_err(b"rivu: log: file truncated\n")
    append(log, b"again\n")
    expect_out(bg, want + b"again\n")
    assert bg.err == b"rivu: log: file truncated\n"


def test_descriptor_keeps_following_a_moved_file_silently(background,
                                                          tmp_path):
    log = tmp_path / "log"
    log.write_bytes(b"old\n")
    # Even with every unchanged poll a chance to reopen, -f never does.
    bg = background(["-f", "--max-unchanged-stats=0"] + FAST + ["log"],
                    cwd=tmp_path)
    want = b"old\n"
    expect_out(bg, want)
    os.rename(log, tmp_path / "moved")
    log.write_bytes(b"new file under the old name\n")
    # Output is flushed after a poll that found nothing, so each line seen
    # means rivu passed over the file unchanged at least once since.
    for i in range(3):
        append(tmp_path / "moved", b"moved %d\n" % i)
        want += b"moved %d\n" % i
        expect_out(bg, want)
    assert bg.err == b""


# A directory operand writes its header before its read fails: the next
# data of another input comes under that input's header again.
def test_data_after_a_directory_operand_gets_its_header(background,
                                                         tmp_path):
    (tmp_path / "a").write_bytes(b"a0\n")
    (tmp_path / "dir").mkdir()
    bg = background(["-f"] + FAST + ["a", "dir"], cwd=tmp_path)
    want = b"==> a <==\na0\n\n==> dir <==\n"
    expect_out(bg, want)
    append(tmp_path / "a", b"a1\n")
    expect_out(bg, want + b"\n==> a <==\na1\n")
    # Written before a1, the reports come through a pipe of their own,
    # which the test may read later than standard output.
    reports = (b"rivu: error reading 'dir': " + error_text("EISDIR") + b"\n"
               b"rivu: dir: cannot follow end of this type of file;"
               b" giving up on this name\n")
    bg.wait_err(reports)
    assert bg.err == reports


@pytest.mark.parametrize("kind", ["file", "fifo"])
def test_write_error_while_following_is_reported_once(rivu, tmp_path, kind):
    # A file is flushed after the first idle pass; a lone FIFO, read in
    # blocking mode, before the first read of the loop.
    if kind == "file":
        (tmp_path / "in").write_bytes(b"data\n")
        with watched_process("dead") as writer, \
                open("/dev/full", "wb") as full:
            r = rivu(["-f", f"--pid={writer.pid}"] + FAST
                     + [str(tmp_path / "in")], stdout=full)
    else:
        with fifos(tmp_path, [b"data\n"]) as (path,), \
                open("/dev/full", "wb") as full:
            r = rivu(["-f"] + FAST + [path], stdout=full)
    assert (r.returncode, r.stderr) == (
        1, b"rivu: write error: " + error_text("ENOSPC") + b"\n")


# What the test does while rivu is stopped right after each of its first
# polls of the log, in order: append the data, and end the writer if told.
@pytest.mark.parametrize("state, at_polls", [
    pytest.param("dead", [], id="dead"),
    # The writer's last words and its death both come after a poll that
    # found nothing and before rivu looks for the writer: they are copied
    # all the same, by one more pass.
    pytest.param("dies", [(b"last words\n", True)], id="dies", marks=TRACED),
    # A pass that copies data is followed by the next at once, without a
    # look for the writer: its death is seen only after a pass that found
    # nothing, and what came before that look is copied by one more pass.
    pytest.param("dies", [(b"busy\n", False), (b"", True),
                          (b"last words\n", False)],
                 id="dies-while-busy", marks=TRACED),
])
@pytest.mark.parametrize("operands, status", [
    (["log"], 0),
    (["log", "missing"], 1),
], ids=["ok", "failed-operand"])
def test_watched_process_ends_the_loop(background, wrapped_env, tmp_path,
                                       state, at_polls, operands, status):
    log = tmp_path / "log"
    log.write_bytes(b"log\n")
    trace = tmp_path / "strace.log"
    want = b"log\n"
    with watched_process(state) as writer:
        # The initial output looks at the log twice; the polls follow.
        stop = (stop_at(trace, STATUS_CALLS, f"3..{2 + len(at_polls)}", log)
                if at_polls else ())
        bg = background(["-f", "-q", f"--pid={writer.pid}"] + FAST
                        + operands, cwd=tmp_path, env=wrapped_env(),
                        wrapper=stop)
        for n, (data, writer_ends) in enumerate(at_polls, 1):
            with stopped_under_strace(bg, trace, n):
                append(log, data)
                want += data
                if writer_ends:
                    writer.kill()
                    writer.wait()
        assert bg.wait_exit() == status
    assert bg.out == want
    assert b"no files remaining" not in bg.err


@pytest.mark.skipif(os.geteuid() != 0,
                    reason="runs rivu as another user, which needs root")
def test_process_that_may_not_be_signalled_counts_as_alive(background,
                                                           open_dir,
                                                           unprivileged):
    log = os.path.join(open_dir, "log")
    with open(log, "wb") as f:
        f.write(b"log\n")
    os.chmod(log, 0o644)
    with watched_process("dies") as writer:
        bg = background(["-f", f"--pid={writer.pid}"] + FAST + ["log"],
                        cwd=open_dir, **unprivileged)
        expect_out(bg, b"log\n")
        # Taken for dead, the writer would have ended rivu by now.
        append(log, b"more\n")
        expect_out(bg, b"log\nmore\n")
        writer.kill()
        writer.wait()
        assert bg.wait_exit() == 0
    assert bg.err == b""


def open_fifo_writer(path):
    """Open PATH for writing once rivu has it open for reading."""
    deadline = time.monotonic() + WAIT
    while True:
        try:
            return os.open(path, os.O_WRONLY | os.O_NONBLOCK)
        except OSError:
            if time.monotonic() > deadline:
                pytest.fail(f"nothing opened {path} for reading")
            time.sleep(0.01)


def descriptor_flags(pid, path):
    """The status flags of process PID's descriptor open on PATH."""
    for fd in os.listdir(f"/proc/{pid}/fd"):
        if os.readlink(f"/proc/{pid}/fd/{fd}") == str(path):
            with open(f"/proc/{pid}/fdinfo/{fd}") as f:
                for line in f:
                    if line.startswith("flags:"):
                        return int(line.split()[1], 8)
    pytest.fail(f"rivu has no descriptor on {path}")


@pytest.mark.parametrize("options, others, header, blocking", [
    ([], [], False, True),
    ([], ["other"], True, False),
    ([f"--pid={os.getpid()}"], [], False, False),
], ids=["alone", "with-another-input", "with-pid"])
def test_fifo_is_followed_blocking_only_when_alone(
        background, tmp_path, options, others, header, blocking):
    fifo = tmp_path / "fifo"
    os.mkfifo(fifo)
    (tmp_path / "other").write_bytes(b"other\n")
    bg = background(["-f"] + FAST + options + ["fifo"] + others,
                    cwd=tmp_path)
    w = open_fifo_writer(fifo)
    os.write(w, b"first\n")
    os.close(w)
    want = (b"==> fifo <==\nfirst\n\n==> other <==\nother\n" if header
            else b"first\n")
    expect_out(bg, want)

    wait_for_clock_past(fifo, tmp_path / "clock")
    w = open_fifo_writer(fifo)
    try:
        os.write(w, b"second\n")
        want += (b"\n==> fifo <==\n" if header else b"") + b"second\n"
        expect_out(bg, want)
        flags = descriptor_flags(bg.proc.pid, fifo)
        assert bool(flags & os.O_NONBLOCK) == (not blocking)
    finally:
        os.close(w)
    assert bg.err == b""


def output_ends(kind):
    """(the reading end, the writing end) of a pipe or a socket, as
    descriptors."""
    if kind == "pipe":
        return os.pipe()
    ours, theirs = socket.socketpair()
    return ours.detach(), theirs.detach()


def read_line(fd):
    """A line read from FD, byte by byte, waiting no longer than WAIT."""
    line = b""
    deadline = time.monotonic() + WAIT
    while not line.endswith(b"\n"):
        if not select.select([fd], [], [], deadline - time.monotonic())[0]:
            pytest.fail(f"timed out waiting for a line after {line!r}")
        byte = os.read(fd, 1)
        if not byte:
            pytest.fail(f"end of output after {line!r}")
        line += byte
    return line


SIGPIPE_DISPOSITIONS = {
    "default": None,
    "ignored": lambda: signal.signal(signal.SIGPIPE, signal.SIG_IGN),
    "blocked": lambda: signal.pthread_sigmask(signal.SIG_BLOCK,
                                              {signal.SIGPIPE}),
}


def outcome_once_the_reader_leaves(cwd, kind, sigpipe, args, read):
    """Run rivu with ARGS in CWD, its SIGPIPE as SIGPIPE_DISPOSITIONS[SIGPIPE]
    says and its output going to a pipe or a socket (KIND), whose reading
    end READ(reader, proc) reads from; then the reader leaves, and rivu must
    end by itself: its (status, standard error)."""
    reader, writer = output_ends(kind)
    argv, executable = command(args)
    with subprocess.Popen(argv, executable=executable, cwd=cwd,
                          stdout=writer, stderr=subprocess.PIPE,
                          env=base_env(),
                          preexec_fn=SIGPIPE_DISPOSITIONS[sigpipe]) as proc:
        os.close(writer)
        try:
            read(reader, proc)
        finally:
            os.close(reader)
        try:
            _, stderr = proc.communicate(timeout=WAIT)
        except subprocess.TimeoutExpired:
            proc.kill()
            pytest.fail("rivu went on following after its reader left")
    return proc.returncode, stderr


# While its reader stays, rivu follows; once the reader has taken what it
# wanted and left (as grep -m1 does), rivu ends while the log stays quiet,
# as its next write would have ended it.
@pytest.mark.parametrize("kind", ["pipe", "socket"])
@pytest.mark.parametrize("sigpipe, status, err", [
    ("default", -signal.SIGPIPE, b""),
    ("ignored", 1, b"rivu: write error: " + error_text("EPIPE") + b"\n"),
    ("blocked", 1, b"rivu: write error: " + error_text("EPIPE") + b"\n"),
])
def test_following_ends_once_the_reader_has_gone(tmp_path, kind, sigpipe,
                                                 status, err):
    log = tmp_path / "log"
    log.write_bytes(b"started\n")

    def read(reader, proc):
        # Each line comes out with the flush after a pass that found
        # nothing, which is when rivu looks for its reader.
        assert read_line(reader) == b"started\n"
        for i in range(3):
            append(log, b"%d\n" % i)
            assert read_line(reader) == b"%d\n" % i
        assert proc.poll() is None

    assert outcome_once_the_reader_leaves(
        tmp_path, kind, sigpipe, ["-f"] + FAST + ["log"], read) == (status,
                                                                  err)


# A lone FIFO is read in blocking mode, where a writer that holds it open
# and stays quiet would keep the read waiting for as long as it stays:
# while rivu waits, it watches its reader, and ends once that has gone.
# The second writer's line, once read, shows that rivu waits for the next
# one in its watch: a writer that opened the FIFO just after the watch saw
# it without one, and before the read, would keep that read waiting.
@pytest.mark.parametrize("kind", ["pipe", "socket"])
@pytest.mark.parametrize("sigpipe, status, err", [
    ("default", -signal.SIGPIPE, b""),
    ("ignored", 1, b"rivu: write error: " + error_text("EPIPE") + b"\n"),
])
def test_reader_that_leaves_a_quiet_fifo_ends_following(tmp_path, kind,
                                                        sigpipe, status, err):
    fifo = tmp_path / "fifo"
    os.mkfifo(fifo)
    quiet = []

    def read(reader, proc):
        first = open_fifo_writer(fifo)
        os.write(first, b"first\n")
        os.close(first)
        assert read_line(reader) == b"first\n"
        quiet.append(open_fifo_writer(fifo))
        os.write(quiet[0], b"second\n")
        assert read_line(reader) == b"second\n"

    try:
        outcome = outcome_once_the_reader_leaves(
            tmp_path, kind, sigpipe, ["-f"] + FAST + ["fifo"], read)
    finally:
        for fd in quiet:
            os.close(fd)
    assert outcome == (status, err)


@pytest.mark.parametrize("operands", [[], ["-"]])
def test_lone_standard_input_pipe_is_not_followed(rivu, operands):
    result = rivu(["-f"] + FAST + operands, stdin=b"a\nb\n")
    assert (result.returncode, result.stdout, result.stderr) == (
        0, b"a\nb\n", b"")


def test_standard_input_pipe_is_set_aside_while_a_file_is_followed(
        background, tmp_path):
    # The pipe is never read again, yet keeps the loop going while the
    # file is missing, and the file is taken once it appears.
    bg = background(["-f"] + FAST + ["log", "-"], cwd=tmp_path,
                    stdin=subprocess.PIPE)
    bg.proc.stdin.write(b"piped\n")
    bg.proc.stdin.close()
    cannot = b"rivu: cannot open 'log' for reading: " + NO_SUCH_FILE + b"\n"
    bg.wait_err(cannot)
    want = b"==> standard input <==\npiped\n"
    expect_out(bg, want)
    (tmp_path / "log").write_bytes(b"log\n")
    want += b"\n==> log <==\nlog\n"
    expect_out(bg, want)
    append(tmp_path / "log", b"more\n")
    expect_out(bg, want + b"more\n")
    bg.wait_err(cannot + APPEARED)
    assert bg.err == cannot + APPEARED


@pytest.mark.pseudo_terminal
def test_terminal_is_followed_after_a_warning(background):
    with pty_pair() as (master, slave):
        bg = background(["-f"] + FAST, stdin=slave)
        # The warning comes before anything is read.
        bg.wait_err(b"rivu: warning: following standard input"
                    b" indefinitely is ineffective\n")
        # Once read to its end (EOT), the terminal is read again; the
        # initial output comes out before anything more is typed.
        os.write(master, b"typed\n\x04")
        expect_out(bg, b"typed\n")
        os.write(master, b"later\n")
        expect_out(bg, b"typed\nlater\n")
        # Ended while the terminal is open: once it closes, rivu ends by
        # itself, and a kill then could cut short its exit (a sanitizer
        # build's leak check reports that it lost its thread).
        bg.stop()
    assert bg.err == (b"rivu: warning: following standard input"
                      b" indefinitely is ineffective\n")
