"""How the tests run the built rivu as a user would, and what they hand it.

The binary comes from the RIVU environment variable, which CTest sets;
without it, from build/rivu in the checkout these tests belong to.  A
binary built for another machine runs under the emulator that
RIVU_EMULATOR names.  Every run gets the C locale unless the test passes
its own environment, and argv[0] is "rivu" so that messages can be
compared exactly.  The fixtures that hand these to the tests are in
shared_fixtures.py.
"""

import collections
import contextlib
import errno
import functools
import os
import pathlib
import re
import shutil
import signal
import socket
import subprocess
import sys
import tempfile
import termios
import threading
import time

import pytest

import target
from target import EMULATOR

RIVU = os.environ.get("RIVU") or os.path.abspath(
    os.path.join(os.path.dirname(__file__), "..", "..", "build", "rivu"))


# A bound for waits on a running program; generous for slow machines.
WAIT = 20.0


def error_text(name):
    """The text that rivu's C library gives the error NAME ("EIO")."""
    return target.error_text(RIVU, name)


# The system's text for a name that does not exist.
NO_SUCH_FILE = error_text("ENOENT")

# The hint that ends a diagnostic about the command line.
TRY_HELP = b"Try 'rivu --help' for more information.\n"

# 3000 numbered lines of 5 bytes each, 15000 bytes: an input of many blocks
# in which every line and every offset is known.
NUMBERED = b"".join(b"%04d\n" % i for i in range(3000))


def lines_of(data):
    """DATA cut into lines: each ends with its newline, and the bytes after
    the last newline are one more line."""
    pieces = data.split(b"\n")
    lines = [p + b"\n" for p in pieces[:-1]]
    if pieces[-1]:
        lines.append(pieces[-1])
    return lines


def selection(data, option, k):
    """What OPTION ("-n K", "-n +K", "-c K" or "-c +K") selects from DATA
    with the count K: the last K lines or bytes, or those from the K-th on,
    where the starts 0 and 1 both mean everything."""
    items = lines_of(data) if option.startswith("-n") else data
    if "+" in option:
        part = items[max(k - 1, 0):]
    else:
        part = items[len(items) - min(k, len(items)):]
    return part if option.startswith("-c") else b"".join(part)


def args_for(option, k):
    # Attached, so that "-c" never stands alone as the historical form.
    unit, form = option.split()
    return [unit + form.replace("K", str(k))]


SELECTIONS = ["-n K", "-n +K", "-c K", "-c +K"]


def runs(option, counts):
    """(arguments, K) of each run of OPTION with each of COUNTS; those of
    -n K begin with the default, no option at all, which is -n 10."""
    default = [([], 10)] if option == "-n K" else []
    return default + [(args_for(option, k), k) for k in counts]


def around_the_end(data, option):
    """The counts of OPTION that take all of DATA but its first line or
    byte, all of it, and more than it holds; or, with a start, that start
    at its last line or byte, just past it, and one further."""
    n = len(lines_of(data)) if option.startswith("-n") else len(data)
    ends = [n, n + 1, n + 2] if "+" in option else [n - 1, n, n + 1]
    return [k for k in ends if k >= 0]


def base_env(**extra):
    env = {k: v for k, v in os.environ.items()
           if not (k.startswith("LC_") or k in ("LANG", "LANGUAGE",
                                                 "POSIXLY_CORRECT",
                                                 "_POSIX2_VERSION",
                                                 "CHARSETALIASDIR"))}
    env["LC_ALL"] = "C"
    env.update(extra)
    return env


def command(args, argv0="rivu", wrapper=(), executable=RIVU):
    """The argument vector and executable that run rivu with ARGS.  A
    WRAPPER (strace, valgrind and their options) runs rivu in its turn and
    finds it as ARGV0 on the PATH of the environment given to the run,
    such as one from wrapped_env.  The emulator, if any, runs EXECUTABLE
    with ARGV0 as its argv[0]."""
    if wrapper:
        return [*wrapper, argv0, *args], None
    if EMULATOR:
        return [EMULATOR, "-0", argv0, executable, *args], EMULATOR
    return [argv0, *args], executable


def wrapped_group(wrapper):
    """Popen arguments for a run under WRAPPER: a process group of its own,
    so that rivu can be ended with its tracer (end_group)."""
    return {"process_group": 0} if wrapper else {}


def end_group(proc):
    """Kill the process group of PROC, a wrapper still running: killing
    strace alone would leave the program it traces running."""
    with contextlib.suppress(ProcessLookupError):
        os.killpg(proc.pid, signal.SIGKILL)


def run(args, stdin=b"", env=None, stdout=subprocess.PIPE, argv0="rivu",
        timeout=WAIT, wrapper=(), **kw):
    """Run rivu with ARGS; STDIN is bytes, a file descriptor or None."""
    data = stdin if isinstance(stdin, bytes) else None
    argv, executable = command(args, argv0, wrapper)
    with subprocess.Popen(argv, executable=executable,
                          stdin=subprocess.PIPE if data is not None else stdin,
                          stdout=stdout, stderr=subprocess.PIPE,
                          env=env if env is not None else base_env(),
                          **wrapped_group(wrapper), **kw) as proc:
        try:
            out, err = proc.communicate(data, timeout=timeout)
        except subprocess.TimeoutExpired:
            if wrapper:
                end_group(proc)
            else:
                proc.kill()
            raise
    return subprocess.CompletedProcess(argv, proc.returncode, out, err)


# An option on an option line of the help, and what follows its name: "="
# for an argument that it requires, "[=" for one that may be left out.
HELP_OPTION = re.compile(r"(--?[A-Za-z][\w-]*)(=|\[=)?")


def help_options():
    """The options of the option lines of rivu's --help, short and long:
    name -> whether it takes an argument after "=" that cannot be left
    out."""
    options = {}
    for line in run(["--help"]).stdout.decode().split("\n"):
        if re.match(r"\s+-", line):
            column = re.split(r"\s{2,}", line.strip())[0]
            for name, sign in HELP_OPTION.findall(column):
                options[name] = sign == "="
    return options


def required_tool(name):
    """The path of NAME, a tool that the tests need, on the PATH or in the
    directories of the administrator's tools, which a user's PATH may
    leave out: its absence is a failure of the test machine, not a reason
    to skip."""
    path = shutil.which(name, path=os.pathsep.join(
        [os.environ.get("PATH", ""), "/usr/sbin", "/sbin"]))
    if path is None:
        pytest.fail(f"{name} is not installed: the tests need it "
                    f"(scripts/check installs it)")
    return path


def skip_without_private_mount_namespace():
    """Skip the test where it cannot make a mount namespace of its own: in
    a chroot whose root directory is not a mount point, the mounts cannot
    be made private, and a mount made there would show outside."""
    trial = subprocess.run([required_tool("unshare"), "--mount", "true"],
                           capture_output=True, text=True)
    if trial.returncode != 0:
        refusal = (trial.stderr.strip()
                   or f"unshare ended with {trial.returncode}")
        pytest.skip(f"no mount namespace of its own here: {refusal}")


# The mark of a test that runs rivu under strace, which under an emulator
# would trace the emulator's system calls instead.
TRACED = pytest.mark.native("strace would trace the emulator, not rivu")


def strace(*options):
    """The wrapper words that run rivu under strace with OPTIONS."""
    if EMULATOR:
        pytest.fail("strace would trace the emulator, not rivu: mark the "
                    "test native")
    # The leak checker of a sanitizer build cannot work under a tracer.
    asan = os.environ.get("ASAN_OPTIONS")
    no_leak_check = ["-E", "ASAN_OPTIONS=" + (asan + ":" if asan else "")
                     + "detect_leaks=0"]
    return [required_tool("strace"), "-f", *no_leak_check, *options]


# strace's names for the system calls that the tests trace or tamper with,
# as x86-64 names them (for_rivu gives their names on rivu's machine); a
# "?" lets strace pass over a name that the machine lacks.  The status of
# a descriptor (strace's class of fstat, fstat64, newfstatat, statx), the
# opening of a name, and a seek.
STATUS_CALLS = "%fstat"
OPEN_CALLS = "?open,openat"
SEEK_CALLS = "lseek"


def pipe_name(fd):
    """The name under which the kernel shows the pipe that FD belongs to."""
    return f"pipe:[{os.fstat(fd).st_ino}]"


def traced(path, *injections):
    """The wrapper words that run rivu under strace, which tampers with the
    system calls as each of INJECTIONS ("SYSCALL:HOW", see inject= in
    strace(1)) says.  With PATH (a file name, or pipe_name of a pipe) only
    the calls on that file count and fail; "when" numbers them from 1."""
    options = ["-o", os.devnull]
    if path is not None:
        path = str(path)
        options += ["-P", os.path.realpath(path) if os.path.isabs(path)
                    else path]
    for injection in injections:
        options += ["-e", "inject=" + for_rivu(injection)]
    return strace(*options)


def syscall_names(name):
    """The names under which rivu makes the system call that x86-64 calls
    NAME, for strace."""
    return target.syscall_names(RIVU, name)


def for_rivu(injection):
    """INJECTION ("SYSCALLS:HOW", the calls named as on x86-64) with the
    names of the calls as rivu makes them."""
    calls, _, how = injection.partition(":")
    names = [n for call in calls.split(",") for n in syscall_names(call)]
    return ",".join(names) + ":" + how


def stop_at(trace, calls, when, path):
    """The wrapper words that run rivu under strace, which writes its trace
    to TRACE and stops rivu with SIGSTOP as each of its CALLS on PATH that
    WHEN numbers ("3", "3..5": see inject= in strace(1)) returns, for
    stopped_under_strace."""
    return strace("-o", str(trace), "-P", os.path.realpath(path), "-e",
                  "inject=" + for_rivu(f"{calls}:signal=SIGSTOP:when={when}"))


@contextlib.contextmanager
def stopped_under_strace(bg, trace, n=1):
    """Wait until rivu, run under stop_at, has stopped for the N-th time,
    and keep it stopped while the body changes things; its process id
    (not strace's)."""
    trace = pathlib.Path(trace)
    bg.wait_for(lambda b: trace.exists()
                and trace.read_bytes().count(b"stopped by SIGSTOP") >= n,
                what=f"rivu to stop ({n})")
    # Every line of the trace starts with the process id of rivu.
    rivu_pid = int(trace.read_text().split(None, 1)[0])
    try:
        yield rivu_pid
    finally:
        os.kill(rivu_pid, signal.SIGCONT)


def feed_later(fd, data, close=True):
    """Write DATA to FD from a thread, so the reader can start first."""
    def body():
        view = memoryview(data)
        while view:
            n = os.write(fd, view)
            view = view[n:]
        if close:
            os.close(fd)
    thread = threading.Thread(target=body, daemon=True)
    thread.start()
    return thread


@contextlib.contextmanager
def fifos(directory, contents):
    """Paths of new FIFOs in DIRECTORY, the i-th delivering CONTENTS[i] and
    then end of input to its reader.  Writers still waiting when the block
    ends (rivu did not open or read their FIFO) are released."""
    directory = tempfile.mkdtemp(dir=directory)
    paths, threads = [], []

    def feed(path, data):
        with contextlib.suppress(BrokenPipeError):
            with open(path, "wb") as f:
                f.write(data)

    for i, data in enumerate(contents):
        path = os.path.join(directory, f"fifo{i}")
        os.mkfifo(path)
        thread = threading.Thread(target=feed, args=(path, data), daemon=True)
        thread.start()
        paths.append(path)
        threads.append(thread)
    try:
        yield paths
    finally:
        for path, thread in zip(paths, threads):
            if thread.is_alive():
                # A reader that comes and goes lets a waiting open return;
                # the write then fails and the writer ends.
                os.close(os.open(path, os.O_RDONLY | os.O_NONBLOCK))
            thread.join(WAIT)


@contextlib.contextmanager
def socket_stdin(data):
    """A socket whose peer sends DATA and shuts down its side."""
    ours, theirs = socket.socketpair()
    try:
        feed_later(os.dup(ours.fileno()), data)
        ours.close()
        yield theirs.fileno()
    finally:
        theirs.close()


# Why a test marked pseudo_terminal skips.
NO_PSEUDO_TERMINAL = ("no pseudo-terminal: mount /dev/pts, or bind-mount"
                      " /dev in a chroot")


@functools.cache
def pseudo_terminals_missing():
    """Whether this machine gives no pseudo-terminal: no devpts file system
    on /dev/pts (a chroot without it), or no /dev/ptmx.  Any other failure
    to open one is the test's own, and raised."""
    try:
        fds = os.openpty()
    except OSError as e:
        if e.errno in (errno.ENODEV, errno.ENOENT):
            return True
        raise
    for fd in fds:
        os.close(fd)
    return False


@contextlib.contextmanager
def pty_pair():
    """(master, slave) descriptors of a pseudo-terminal in canonical mode,
    with echo and input translation off, so that bytes pass unchanged."""
    if pseudo_terminals_missing():
        pytest.fail(f"{NO_PSEUDO_TERMINAL}; mark the test pseudo_terminal,"
                    f" which then skips")
    master, slave = os.openpty()
    attrs = termios.tcgetattr(slave)
    attrs[0] &= ~(termios.ICRNL | termios.INLCR | termios.IGNCR
                  | termios.IXON | termios.ISTRIP)
    attrs[3] &= ~(termios.ECHO | termios.ECHONL | termios.ISIG)
    termios.tcsetattr(slave, termios.TCSANOW, attrs)
    try:
        yield master, slave
    finally:
        for fd in (master, slave):
            with contextlib.suppress(OSError):
                os.close(fd)


def terminal_input(data):
    """The bytes to type so that a canonical terminal delivers DATA, then
    end of input: a line end flushes each line, EOT ends the input."""
    eot = b"\x04"
    return data + (eot if data.endswith(b"\n") or not data else eot + eot)


def stream_kinds():
    """Ways to hand DATA to rivu that are not a regular file operand:
    kind -> function (directory, data, args) -> the finished run."""
    def fifo(directory, data, args):
        with fifos(directory, [data]) as (path,):
            return run(args + [path])

    def socket_input(directory, data, args):
        with socket_stdin(data) as fd:
            return run(args, stdin=fd)

    def terminal(directory, data, args):
        with pty_pair() as (master, slave):
            feed_later(master, terminal_input(data), close=False)
            return run(args, stdin=slave)

    return {"fifo": fifo, "socket": socket_input, "terminal": terminal}


STREAMS = stream_kinds()


class Background:
    """rivu running in the background, its output collected as it comes."""

    def __init__(self, args, env=None, stdin=subprocess.DEVNULL, wrapper=(),
                 executable=RIVU, **kw):
        argv, executable = command(args, wrapper=wrapper,
                                   executable=executable)
        self.wrapped = bool(wrapper)
        self.proc = subprocess.Popen(
            argv, executable=executable, stdin=stdin,
            stdout=subprocess.PIPE, stderr=subprocess.PIPE,
            env=env if env is not None else base_env(),
            **wrapped_group(wrapper), **kw)
        self._out = bytearray()
        self._err = bytearray()
        self._lock = threading.Lock()
        self._threads = [
            threading.Thread(target=self._pump, args=(self.proc.stdout,
                                                      self._out), daemon=True),
            threading.Thread(target=self._pump, args=(self.proc.stderr,
                                                      self._err), daemon=True),
        ]
        for t in self._threads:
            t.start()

    def _pump(self, stream, sink):
        while True:
            chunk = os.read(stream.fileno(), 65536)
            if not chunk:
                return
            with self._lock:
                sink.extend(chunk)

    @property
    def out(self):
        with self._lock:
            return bytes(self._out)

    @property
    def err(self):
        with self._lock:
            return bytes(self._err)

    def wait_for(self, predicate, timeout=WAIT, what="output"):
        """Wait until PREDICATE(self) holds; fail after TIMEOUT seconds."""
        deadline = time.monotonic() + timeout
        while not predicate(self):
            if time.monotonic() > deadline:
                pytest.fail(f"timed out waiting for {what}; "
                            f"stdout={self.out!r} stderr={self.err!r}")
            time.sleep(0.02)

    def wait_out(self, data, timeout=WAIT):
        self.wait_for(lambda b: data in b.out, timeout, f"stdout {data!r}")

    def wait_err(self, data, timeout=WAIT):
        self.wait_for(lambda b: data in b.err, timeout, f"stderr {data!r}")

    def wait_exit(self, timeout=WAIT):
        try:
            status = self.proc.wait(timeout)
        except subprocess.TimeoutExpired:
            pytest.fail(f"rivu did not exit; stdout={self.out!r} "
                        f"stderr={self.err!r}")
        for t in self._threads:
            t.join(timeout)
        return status

    def stop(self):
        if self.proc.poll() is None:
            if self.wrapped:
                end_group(self.proc)
            else:
                self.proc.kill()
        self.proc.wait()
        for t in self._threads:
            t.join(WAIT)


# The locales that the build compiles for the tests (tests/CMakeLists.txt
# lists them), as the machine ships only C and POSIX: one directory for
# LOCPATH of each byte order, big-endian and little-endian, in the one that
# RIVU_LOCALES names, which CTest sets; without it, in that of build/.
LOCALES = pathlib.Path(os.environ.get("RIVU_LOCALES") or os.path.join(
    os.path.dirname(os.path.abspath(__file__)), "..", "..", "build", "tests",
    "locales"))


def locale_path(big_endian):
    """The directory of the test locales in the byte order given."""
    return LOCALES / ("big-endian" if big_endian else "little-endian")


Locale = collections.namedtuple("Locale", "env messages decimal_point")


@functools.cache
def compiled_locale(language, charmap="UTF-8", program=RIVU):
    """compiled_locale("de_DE") -> the Locale of the test locale de_DE.UTF-8
    in the byte order of the rivu under test: the environment that selects
    it, and its LC_MESSAGES name and decimal point as the C library reports
    them under that environment.  compiled_locale("zh_CN", "GB18030") for
    another charmap; compiled_locale("C") for C.UTF-8, which a machine of
    the other byte order than this one cannot load from here; PROGRAM names
    another build of rivu that is to load the locale.  The environment sets
    LANGUAGE=en, so that messages stay English even where the catalogs of
    rivu are installed under the prefix it was built for; a test that wants
    the translation removes it."""
    name = f"{language}.{charmap}"
    directory = locale_path(target.binary(program).big_endian)
    if not (directory / name).is_dir():
        pytest.fail(f"the test locale {name} is not in {directory}: the "
                    f"build compiles those that tests/CMakeLists.txt lists")
    env = base_env(LOCPATH=str(directory), LC_ALL=name, LANGUAGE="en")
    # Python, which reports the locale, reads it in this machine's byte
    # order.
    probe = subprocess.run(
        ["/usr/bin/python3", "-c",
         "import locale; locale.setlocale(locale.LC_ALL, '');"
         "print(locale.setlocale(locale.LC_MESSAGES));"
         "print(locale.localeconv()['decimal_point'])"],
        env=dict(env, LOCPATH=str(locale_path(sys.byteorder == "big"))),
        stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
    if probe.returncode != 0:
        pytest.fail(f"{name} does not load: {probe.stderr}")
    messages, point = probe.stdout.split("\n")[:2]
    return Locale(env, messages, point)
