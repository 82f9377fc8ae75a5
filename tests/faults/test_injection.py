"""System calls of a running rivu made to fail: reads, writes, closes, the
pause, the switch to non-blocking mode and the status of a followed file,
and memory that runs out.  Each case shows the exact message, the exit
status and exactly what reached standard output."""

import contextlib
import os
import resource
import signal
import threading

import pytest

from harness import NUMBERED, fifos, pipe_name, run
from follow_support import FAST, append


@contextlib.contextmanager
def input_of(kind, tmp_path):
    """(operand, display name, stdin, the name strace knows it by) of an
    input holding NUMBERED: a regular file named "bad", or a pipe on
    standard input that holds all of NUMBERED and then ends."""
    if kind == "file":
        (tmp_path / "bad").write_bytes(NUMBERED)
        yield "bad", b"bad", b"", str(tmp_path / "bad")
        return
    r, w = os.pipe()
    os.write(w, NUMBERED)
    os.close(w)
    try:
        yield "-", b"standard input", r, pipe_name(r)
    finally:
        os.close(r)


# (input, arguments, failing read, whether the failure ends the program,
#  what of the input is written before it).  NUMBERED's 15000 bytes are
# read in 1024-byte blocks.
READ_FAULTS = [
    # The backward scan of a file writes nothing until it has found where
    # the wanted lines start: a failure there fails this input only.
    ("file", ["-n", "2000"], 1, False, b""),
    ("file", ["-n", "2000"], 3, False, b""),
    # The start is found in the 11th block from the end (offset 5000); then
    # the rest is copied, and a failure while copying is fatal.
    ("file", ["-n", "2000"], 12, True, NUMBERED[5000:5120]),
    ("file", ["-c", "2000"], 2, True, NUMBERED[13000:14024]),
    # Skipping to a start line fails the input; copying after it is fatal.
    ("file", ["-n", "+2"], 1, False, b""),
    ("file", ["-n", "+1000"], 3, False, b""),
    ("file", ["-n", "+2"], 2, True, NUMBERED[5:1024]),
    ("file", ["-c", "+11"], 2, True, NUMBERED[10:1034]),
    # A stream's last part is kept in memory and written at its end only.
    ("pipe", ["-n", "10"], 1, False, b""),
    ("pipe", ["-n", "10"], 5, False, b""),
    ("pipe", ["-c", "10"], 5, False, b""),
    ("pipe", ["-n", "+2"], 2, True, NUMBERED[5:1024]),
    ("pipe", ["-c", "+11"], 2, True, NUMBERED[10:1024]),
]


@pytest.mark.parametrize("kind, args, when, fatal, written", READ_FAULTS,
                         ids=[f"{kind} {' '.join(args)} read {when}"
                              for kind, args, when, *_ in READ_FAULTS])
def test_read_error(inject, wrapped_env, tmp_path, kind, args, when, fatal,
                    written):
    (tmp_path / "next").write_bytes(b"")
    with input_of(kind, tmp_path) as (operand, name, stdin, traced):
        r = run(args + [operand, "next"], stdin=stdin, cwd=tmp_path,
                env=wrapped_env(),
                wrapper=inject(f"read:error=EIO:when={when}", traced))
    out = b"==> %s <==\n" % name + written
    if not fatal:
        out += b"\n==> next <==\n"
    assert r.returncode == 1
    assert r.stdout == out
    assert r.stderr == b"rivu: error reading '%s': Input/output error\n" % name


# (arguments, failing seek, status, output, messages): the probes that
# choose between seeking and reading may fail, and the file is then read
# as a stream: the probes of a file's position and end for lines, the
# probe of its end for bytes.  Every other failing seek is fatal.
SEEK_FAULTS = [
    (["-n", "2"], 1, 0, NUMBERED[-10:], b""),
    (["-n", "2"], 2, 0, NUMBERED[-10:], b""),
    (["-n", "2"], 3, 1, b"",
     b"rivu: bad: cannot seek to offset 14336: Input/output error\n"),
    (["-c", "2000"], 1, 1, b"",
     b"rivu: bad: cannot seek to relative offset 0: Input/output error\n"),
    (["-c", "2000"], 2, 0, NUMBERED[-2000:], b""),
    (["-c", "2000"], 3, 1, b"",
     b"rivu: bad: cannot seek to end-relative offset -2000:"
     b" Input/output error\n"),
    (["-c", "+11"], 1, 1, b"",
     b"rivu: bad: cannot seek to relative offset 10: Input/output error\n"),
]


@pytest.mark.parametrize("args, when, status, out, messages", SEEK_FAULTS,
                         ids=[f"{' '.join(args)} seek {when}"
                              for args, when, *_ in SEEK_FAULTS])
def test_seek_error(inject, wrapped_env, tmp_path, args, when, status, out,
                    messages):
    bad = tmp_path / "bad"
    bad.write_bytes(NUMBERED)
    r = run(args + ["bad"], cwd=tmp_path, env=wrapped_env(),
            wrapper=inject(f"lseek:error=EIO:when={when}", str(bad)))
    assert (r.returncode, r.stdout, r.stderr) == (status, out, messages)


def test_read_error_while_following_a_file(inject, wrapped_env, background,
                                           tmp_path):
    log = tmp_path / "log"
    log.write_bytes(b"a\n")
    # The initial output reads the file twice (its last block, then the copy
    # from the start); the third read is the follow loop's first.
    bg = background(["-f", *FAST, "log"], cwd=tmp_path, env=wrapped_env(),
                    wrapper=inject("read:error=EIO:when=3", str(log)))
    bg.wait_out(b"a\n")
    append(log, b"b\n")
    assert bg.wait_exit() == 1
    assert bg.out == b"a\n"
    assert bg.err == b"rivu: error reading 'log': Input/output error\n"


def test_read_error_while_following_a_fifo(inject, wrapped_env, tmp_path):
    with fifos(tmp_path, [b"a\n"]) as (fifo,):
        # Two reads: the data and the end of input; the third is the first
        # blocking read of the follow loop.
        r = run(["-f", fifo], env=wrapped_env(),
                wrapper=inject("read:error=EIO:when=3", fifo))
    assert r.returncode == 1
    assert r.stdout == b"a\n"
    assert r.stderr == (b"rivu: error reading '%s': Input/output error\n"
                        % fifo.encode())


def ignore_sigpipe():
    signal.signal(signal.SIGPIPE, signal.SIG_IGN)


def close_stdout():
    os.close(1)


@contextlib.contextmanager
def failing_output(kind, inject):
    """(run keywords, system text): a standard output whose writes fail.
    What reaches an injected pipe is checked to be nothing."""
    if kind == "full device":
        with open("/dev/full", "wb") as full:
            yield {"stdout": full}, b"No space left on device"
    elif kind == "broken pipe":
        r, w = os.pipe()
        os.close(r)
        try:
            yield ({"stdout": w, "preexec_fn": ignore_sigpipe},
                   b"Broken pipe")
        finally:
            os.close(w)
    elif kind == "closed":
        yield {"stdout": None, "preexec_fn": close_stdout}, \
            b"Bad file descriptor"
    else:
        r, w = os.pipe()
        try:
            yield ({"stdout": w,
                    "wrapper": inject("write:error=ENOSPC", pipe_name(w))},
                   b"No space left on device")
            os.close(w)
            w = None
            assert os.read(r, 1) == b""
        finally:
            os.close(r)
            if w is not None:
                os.close(w)


# Where the failure surfaces: at the check of standard output at exit, in
# a write while copying, or in the flush of the follow loop.
WHEN = {
    "at exit": ([], b"a\n"),
    "while copying": ([], (b"x" * 19999 + b"\n") * 10),
    "while following": (["-f", *FAST], b"a\n"),
}


@pytest.mark.parametrize("when", WHEN)
@pytest.mark.parametrize("kind", ["full device", "broken pipe", "closed",
                                  "injected ENOSPC"])
def test_write_error_reported_once(inject, wrapped_env, tmp_path, kind,
                                   when):
    args, data = WHEN[when]
    (tmp_path / "in").write_bytes(data)
    with failing_output(kind, inject) as (keywords, text):
        r = run(args + ["in"], cwd=tmp_path, env=wrapped_env(), **keywords)
    assert r.returncode == 1
    assert r.stderr == b"rivu: write error: %s\n" % text


def test_write_error_before_waiting_on_a_fifo(tmp_path):
    # Following a single FIFO waits in a read, after writing out what the
    # initial output left buffered.
    with fifos(tmp_path, [b"a\n"]) as (fifo,), \
            open("/dev/full", "wb") as full:
        r = run(["-f", fifo], stdout=full)
    assert r.returncode == 1
    assert r.stderr == b"rivu: write error: No space left on device\n"


def drain(fd, sink):
    while chunk := os.read(fd, 65536):
        sink.extend(chunk)


def test_output_before_a_write_error_is_intact(inject, wrapped_env,
                                               tmp_path):
    data = NUMBERED * 20
    (tmp_path / "in").write_bytes(data)
    r, w = os.pipe()
    got = bytearray()
    reader = threading.Thread(target=lambda: drain(r, got))
    reader.start()
    try:
        # A device that fills up after the first write.
        result = run(["-c", "+1", "in"], cwd=tmp_path, stdout=w,
                     env=wrapped_env(),
                     wrapper=inject("write:error=ENOSPC:when=2+",
                                    pipe_name(w)))
    finally:
        os.close(w)
        reader.join()
        os.close(r)
    assert result.returncode == 1
    assert result.stderr == b"rivu: write error: No space left on device\n"
    assert 0 < len(got) < len(data)
    assert got == data[:len(got)]


def feed_forever(fd, chunk):
    """Write CHUNK to FD over and over until its reader goes away."""
    def body():
        with contextlib.suppress(BrokenPipeError):
            while True:
                os.write(fd, chunk)
    thread = threading.Thread(target=body, daemon=True)
    thread.start()
    return thread


def limit_memory():
    limit = 64 << 20
    resource.setrlimit(resource.RLIMIT_AS, (limit, limit))


@contextlib.contextmanager
def endless_input(kind, tmp_path):
    """(arguments, stdin, display name) of an input far larger than the
    memory limit: a pipe fed without end, or a large sparse file read as
    a stream."""
    if kind == "sparse file":
        sparse = tmp_path / "sparse"
        with open(sparse, "wb") as f:
            f.truncate(1 << 30)
        yield ["---presume-input-pipe", "sparse"], b"", b"sparse"
        return
    chunk = b"\0" * 65536 if kind == "pipe of zeros" else b"x\n" * 32768
    r, w = os.pipe()
    feeder = feed_forever(w, chunk)
    try:
        yield ["-"], r, b"standard input"
    finally:
        os.close(r)
        feeder.join()
        os.close(w)


@pytest.mark.parametrize("kind, args", [
    ("pipe of zeros", ["-n", "1"]),      # one line longer than memory
    ("pipe of lines", ["-n", "1G"]),     # more lines than memory holds
    ("pipe of zeros", ["-c", "1G"]),
    ("sparse file", ["-n", "1"]),
])
def test_memory_exhausted(tmp_path, kind, args):
    (tmp_path / "first").write_bytes(b"first\n")
    with endless_input(kind, tmp_path) as (operands, stdin, name):
        r = run(args + ["first"] + operands, stdin=stdin, cwd=tmp_path,
                preexec_fn=limit_memory)
    assert r.returncode == 1
    # The input that ran out of memory has its header and nothing more.
    assert r.stdout == b"==> first <==\nfirst\n\n==> %s <==\n" % name
    assert r.stderr == b"rivu: memory exhausted\n"


@pytest.mark.parametrize("operands, message", [
    (["-"], b"rivu: -: Input/output error\n"),
    (["in", "next"], b"rivu: error reading 'in': Input/output error\n"),
])
def test_failing_close(inject, wrapped_env, tmp_path, operands, message):
    path = tmp_path / "in"
    path.write_bytes(NUMBERED)
    (tmp_path / "next").write_bytes(b"next\n")
    with open(path, "rb") as f:
        stdin = f if operands == ["-"] else b""
        r = run(["-n", "2"] + operands, stdin=stdin, cwd=tmp_path,
                env=wrapped_env(),
                wrapper=inject("close:error=EIO", str(path)))
    if operands == ["-"]:
        out = NUMBERED[-10:]
    else:
        out = b"==> in <==\n" + NUMBERED[-10:] + b"\n==> next <==\nnext\n"
    assert (r.returncode, r.stdout, r.stderr) == (1, out, message)


# (fault, whether only the followed file's calls count, messages, status).
# Each ends the follow loop after the initial output has been flushed.
FOLLOW_FAULTS = [
    ("nanosleep,clock_nanosleep:error=EINVAL", False,
     b"rivu: cannot read realtime clock: Invalid argument\n", 1),
    # Reading the descriptor's flags, then setting them.
    ("fcntl:error=EIO:when=1", True,
     b"rivu: log: cannot change nonblocking mode: Input/output error\n", 1),
    ("fcntl:error=EIO:when=2", True,
     b"rivu: log: cannot change nonblocking mode: Input/output error\n", 1),
    # The initial output takes the status twice; the third is the first
    # poll.  The file is then waiting to be reopened, which following by
    # descriptor without --retry does not do, and the status of the
    # initial output stands.
    ("%fstat:error=EIO:when=3", True,
     b"rivu: log: Input/output error\nrivu: no files remaining\n", 0),
]


@pytest.mark.parametrize("fault, on_file, messages, status", FOLLOW_FAULTS)
def test_fault_while_following(inject, wrapped_env, tmp_path, fault, on_file,
                               messages, status):
    log = tmp_path / "log"
    log.write_bytes(b"a\n")
    r = run(["-f", *FAST, "log"], cwd=tmp_path, env=wrapped_env(),
            wrapper=inject(fault, str(log) if on_file else None))
    assert (r.returncode, r.stdout, r.stderr) == (status, b"a\n", messages)


# (follow option, fault, what is written before more data is appended,
#  messages).  The follow loop goes on after each.
RECOVERED_FAULTS = [
    # The status query fails once: the name is reopened on the next pass
    # and, as any file that has become accessible, written again whole.
    ("-F", "%fstat:error=EIO:when=3", b"a\na\n",
     b"rivu: log: Input/output error\nrivu: 'log' has become accessible\n"),
    # Every attempt to set the flags is refused, as for an append-only
    # file: each pass tries again, and copies what was appended all the same.
    ("-f", "fcntl:error=EPERM:when=2+2", b"a\n", b""),
]


@pytest.mark.parametrize("follow, fault, before, messages", RECOVERED_FAULTS)
def test_fault_while_following_is_overcome(inject, wrapped_env, background,
                                           watched, tmp_path, follow, fault,
                                           before, messages):
    log = tmp_path / "log"
    log.write_bytes(b"a\n")
    bg = background([follow, *FAST, f"--pid={watched.pid}", "log"],
                    cwd=tmp_path, env=wrapped_env(),
                    wrapper=inject(fault, str(log)))
    bg.wait_out(before)
    append(log, b"b\n")
    bg.wait_out(before + b"b\n")
    watched.end()
    assert bg.wait_exit() == 0
    assert (bg.out, bg.err) == (before + b"b\n", messages)


def test_nonblocking_mode_refused_on_a_fifo(inject, wrapped_env, tmp_path):
    with fifos(tmp_path, [b"a\n"]) as (fifo,):
        # With a watched process a single FIFO is polled without blocking.
        r = run(["-f", f"--pid={os.getpid()}", *FAST, fifo],
                env=wrapped_env(),
                wrapper=inject("fcntl:error=EPERM:when=2", fifo))
    assert r.returncode == 1
    assert r.stdout == b"a\n"
    assert r.stderr == (b"rivu: %s: cannot change nonblocking mode:"
                        b" Operation not permitted\n" % fifo.encode())
