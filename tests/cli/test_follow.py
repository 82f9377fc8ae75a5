"""Following inputs after the initial output: appended data, headers,
truncation, lost and returning names, the watched process, streams."""

import contextlib
import os
import pathlib
import shutil
import signal
import stat
import subprocess
import tempfile
import time

import pytest

from harness import (NO_SUCH_FILE, OPEN_CALLS, STATUS_CALLS, TRACED, WAIT,
                      base_env, fifos, pty_pair, selection, stop_at,
                      stopped_under_strace, strace)
from follow_support import (FAST, append, expect_out, stopped,
                            wait_for_clock_past)

# Reopen an unchanged name on the second unchanged poll instead of the sixth.
SOON = ["--max-unchanged-stats=1"]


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


# The truncated input counts as written last, although the other input's
# output came last: no header before its next data.
def test_truncated_input_needs_no_header_for_its_next_data(background,
                                                           tmp_path):
    for name in ("log", "other"):
        (tmp_path / name).write_bytes(name.encode() + b"\n")
    bg = background(["-f"] + FAST + ["log", "other"], cwd=tmp_path)
    want = b"==> log <==\nlog\n\n==> other <==\nother\n"
    expect_out(bg, want)
    os.truncate(tmp_path / "log", 0)
    bg.wait_err(b"rivu: log: file truncated\n")
    append(tmp_path / "log", b"again\n")
    expect_out(bg, want + b"again\n")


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


def passes_that_reopen(trace, name):
    """For each pass of the follow loop in TRACE (opens of NAME and probes
    of the watched process), whether it opened NAME again.  A pass that
    finds nothing ends with the probe; the first open of NAME is the
    initial output's."""
    passes, reopened, opened = [], False, False
    for line in trace.read_text().splitlines():
        call = line.split(None, 1)[1]
        if call.startswith("kill("):
            if opened:
                passes.append(reopened)
                reopened = False
        elif f'"{name}"' in call:
            reopened, opened = opened, True
    return passes


# Following by name with --max-unchanged-stats=N, a name is reopened on the
# (N+1)-th poll in a row that finds it unchanged, and on every (N+1)-th
# after: not a poll late, nor early.
@TRACED
@pytest.mark.parametrize("limit", [0, 1, 3])
def test_unchanged_name_is_reopened_every_limit_plus_one_polls(
        rivu, wrapped_env, tmp_path, limit):
    (tmp_path / "log").write_bytes(b"log\n")
    trace = tmp_path / "strace.log"
    n_passes = 3 * (limit + 1) + 1
    # The one input is polled once a pass.  Nothing changes, so each pass
    # ends with a probe of the watched process (this test's), which rivu
    # also makes once at start-up: it is killed at the probe after pass
    # N_PASSES.
    r = rivu(["--follow=name", f"--max-unchanged-stats={limit}", "-s", "0",
              f"--pid={os.getpid()}", "log"], cwd=tmp_path, env=wrapped_env(),
             wrapper=strace("-o", str(trace), "-e",
                            f"trace={OPEN_CALLS},kill", "-e",
                            f"inject=kill:signal=SIGKILL:when={n_passes + 1}"))
    assert r.returncode == -signal.SIGKILL, r.stderr
    assert passes_that_reopen(trace, "log") == [
        p % (limit + 1) == 0 for p in range(1, n_passes + 1)]


def unlink_log(tmp_path):
    os.unlink(tmp_path / "log")


def recreate_log(tmp_path):
    (tmp_path / "log").write_bytes(b"back\n")


def move_log_away(tmp_path):
    os.rename(tmp_path / "log", tmp_path / "away")


def move_log_back(tmp_path):
    os.rename(tmp_path / "away", tmp_path / "log")


APPEARED = b"rivu: 'log' has appeared;  following end of new file\n"


@pytest.mark.parametrize("mode, lose, restore, reports, copied", [
    (["--follow=name"], unlink_log, recreate_log,
     [b"rivu: log: " + NO_SUCH_FILE + b"\n", APPEARED], b"back\n"),
    (["-F"], unlink_log, recreate_log,
     [b"rivu: 'log' has become inaccessible: " + NO_SUCH_FILE + b"\n",
      APPEARED], b"back\n"),
    # The very file that was lost comes back: taken again from its start,
    # without a word.
    (["-F"], move_log_away, move_log_back,
     [b"rivu: 'log' has become inaccessible: " + NO_SUCH_FILE + b"\n"],
     b"log\n"),
], ids=["removed-recreated", "removed-recreated-retry", "moved-back-retry"])
def test_lost_name_is_reported_once_and_taken_back(
        background, tmp_path, mode, lose, restore, reports, copied):
    (tmp_path / "log").write_bytes(b"log\n")
    (tmp_path / "other").write_bytes(b"other\n")
    bg = background(mode + SOON + FAST + ["log", "other"], cwd=tmp_path)
    want = b"==> log <==\nlog\n\n==> other <==\nother\n"
    expect_out(bg, want)

    # Held open here, the lost file keeps its inode number from being
    # given to a file created later, which would count as the same file.
    held = open(tmp_path / "log", "rb")
    lose(tmp_path)
    bg.wait_err(reports[0])
    # Several more polls while the name stays missing: no more reports.
    for i in range(3):
        append(tmp_path / "other", b"o%d\n" % i)
        want += b"o%d\n" % i
        expect_out(bg, want)
    assert bg.err == reports[0]

    restore(tmp_path)
    expect_out(bg, want + b"\n==> log <==\n" + copied)
    # Standard error is read apart from standard output: wait for it too.
    bg.wait_err(b"".join(reports))
    assert bg.err == b"".join(reports)
    append(tmp_path / "log", b"more\n")
    expect_out(bg, want + b"\n==> log <==\n" + copied + b"more\n")
    held.close()


@pytest.mark.parametrize("mode", [["-F"], ["-f", "--retry"]])
def test_name_missing_at_start_is_followed_once_it_appears(background,
                                                           tmp_path, mode):
    bg = background(mode + FAST + ["log"], cwd=tmp_path)
    cannot = b"rivu: cannot open 'log' for reading: " + NO_SUCH_FILE + b"\n"
    bg.wait_err(cannot)
    (tmp_path / "log").write_bytes(b"first\n")
    expect_out(bg, b"first\n")
    append(tmp_path / "log", b"second\n")
    expect_out(bg, b"first\nsecond\n")
    warning = (b"rivu: warning: --retry only effective for the initial open\n"
               if "--retry" in mode else b"")
    bg.wait_err(warning + cannot + APPEARED)
    assert bg.err == warning + cannot + APPEARED


@pytest.mark.parametrize("mode", [["-f"], ["-F"]])
def test_last_operand_missing_at_start_gets_a_header_when_it_appears(
        background, tmp_path, mode):
    (tmp_path / "a").write_bytes(b"a0\n")
    bg = background(mode + FAST + ["a", "b"], cwd=tmp_path)
    want = b"==> a <==\na0\n"
    expect_out(bg, want)
    (tmp_path / "b").write_bytes(b"b0\n")
    want += b"\n==> b <==\nb0\n"
    expect_out(bg, want)
    append(tmp_path / "a", b"a1\n")
    expect_out(bg, want + b"\n==> a <==\na1\n")
    reports = (b"rivu: cannot open 'b' for reading: " + NO_SUCH_FILE + b"\n"
               b"rivu: 'b' has appeared;  following end of new file\n")
    # Standard error is read apart from standard output: wait for it too.
    bg.wait_err(reports)
    assert bg.err == reports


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
    assert bg.err == (b"rivu: error reading 'dir': Is a directory\n"
                      b"rivu: dir: cannot follow end of this type of file;"
                      b" giving up on this name\n")


def replace_log_with(make):
    def change(bg, tmp_path):
        # Both changes at once: rivu must not see the name missing between.
        with stopped(bg):
            os.unlink(tmp_path / "log")
            make(tmp_path / "log")
    return change


UNLIRKABLE = (b"rivu: 'log' has been replaced with an unlirkable file;"
              b" giving up on this name\n")
NONE_LEFT = b"rivu: no files remaining\n"


# The initial pass decides the exit status, unless a fatal error ends the
# loop: a FIFO found under the name cannot be read from its start.
@pytest.mark.parametrize("args, change, reports, status", [
    (["-f", "missing"], None,
     b"rivu: cannot open 'missing' for reading: " + NO_SUCH_FILE + b"\n"
     + NONE_LEFT, 1),
    (["-f", "dir"], None,
     b"rivu: error reading 'dir': Is a directory\n"
     b"rivu: dir: cannot follow end of this type of file;"
     b" giving up on this name\n" + NONE_LEFT, 1),
    (["--follow=name", "log"], lambda bg, d: unlink_log(d),
     b"rivu: log: " + NO_SUCH_FILE + b"\n" + NONE_LEFT, 0),
    (["--follow=name", "log"], replace_log_with(os.mkdir),
     UNLIRKABLE + NONE_LEFT, 0),
    (["--follow=name", "log"], replace_log_with(os.mkfifo),
     b"rivu: 'log' has been replaced;  following end of new file\n"
     b"rivu: log: cannot seek to offset 0: Illegal seek\n", 1),
], ids=["missing", "directory", "removed", "replaced-by-directory",
        "replaced-by-fifo"])
def test_following_ends_by_itself(background, tmp_path, args, change,
                                  reports, status):
    (tmp_path / "log").write_bytes(b"log\n")
    (tmp_path / "dir").mkdir()
    bg = background(SOON + FAST + args, cwd=tmp_path)
    if change:
        expect_out(bg, b"log\n")
        change(bg, tmp_path)
    assert bg.wait_exit() == status
    assert bg.err == reports


def test_name_replaced_by_directory_is_never_looked_at_again(background,
                                                             tmp_path):
    (tmp_path / "log").write_bytes(b"log\n")
    (tmp_path / "other").write_bytes(b"other\n")
    # With -F nothing else ends the loop; the other input shows it polls.
    bg = background(["-F", "-q"] + SOON + FAST + ["log", "other"],
                    cwd=tmp_path)
    want = b"log\nother\n"
    expect_out(bg, want)
    replace_log_with(os.mkdir)(bg, tmp_path)
    bg.wait_err(UNLIRKABLE)
    os.rmdir(tmp_path / "log")
    (tmp_path / "log").write_bytes(b"a file again\n")
    for i in range(3):
        append(tmp_path / "other", b"o%d\n" % i)
        want += b"o%d\n" % i
        expect_out(bg, want)
    assert bg.err == UNLIRKABLE


# Two new tmpfs file systems number their files alike, so that the first
# file of each has the same inode number.  Mounted in a mount namespace of
# rivu's own, they go when it ends.
SAME_INODE_ON_TWO_FILE_SYSTEMS = """
mount -t tmpfs tmpfs a && mount -t tmpfs tmpfs b || exit
echo first >a/log && echo second >b/log || exit
if [ "$(stat -c %i a/log)" != "$(stat -c %i b/log)" ]; then
    echo "setup: the two files differ in inode number" >&2
    exit 1
fi
exec "$@"
"""


@pytest.mark.skipif(os.geteuid() != 0,
                    reason="mounts file systems, which needs root")
def test_name_leading_to_another_file_system_names_another_file(
        background, wrapped_env, tmp_path):
    for directory in ("a", "b"):
        (tmp_path / directory).mkdir()
    os.symlink("a", tmp_path / "logs")
    bg = background(["-F"] + SOON + FAST + ["logs/log"], cwd=tmp_path,
                    env=wrapped_env(),
                    wrapper=["unshare", "--mount", "sh", "-c",
                             SAME_INODE_ON_TWO_FILE_SYSTEMS, "sh"])
    expect_out(bg, b"first\n")
    # The same inode number, but on another device.
    os.symlink("b", tmp_path / "next")
    os.rename(tmp_path / "next", tmp_path / "logs")
    expect_out(bg, b"first\nsecond\n")
    replaced = (b"rivu: 'logs/log' has been replaced;"
                b"  following end of new file\n")
    bg.wait_err(replaced)
    assert bg.err == replaced


@contextlib.contextmanager
def watched_process(state):
    """A process that is alive until the test lets it die
    ("dies"), or that has ended already ("dead")."""
    proc = subprocess.Popen(["sleep", "300"])
    if state == "dead":
        proc.kill()
        proc.wait()
    try:
        yield proc
    finally:
        proc.kill()
        proc.wait()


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
        assert bg.err == (b"rivu: warning: following standard input"
                          b" indefinitely is ineffective\n")


NOBODY = 65534


def open_to_others(path):
    """Whether every directory from / down to PATH lets other users in."""
    path = os.path.abspath(path)
    while True:
        if not os.stat(path).st_mode & stat.S_IXOTH:
            return False
        if path == "/":
            return True
        path = os.path.dirname(path)


@pytest.fixture
def open_dir():
    """A directory that an unprivileged user may read, removed afterwards.
    The test's own directory, and TMPDIR itself, may be closed to others
    (mktemp -d makes 0700 directories): the first temporary directory open
    to others holds it."""
    bases = [tempfile.gettempdir(), "/tmp", "/dev/shm", "/var/tmp"]
    base = next((b for b in bases if os.path.isdir(b) and open_to_others(b)),
                None)
    if base is None:
        pytest.fail(f"none of {bases} is open to other users")
    path = tempfile.mkdtemp(prefix="rivu-follow-", dir=base)
    os.chmod(path, 0o755)
    yield path
    shutil.rmtree(path)


@pytest.fixture
def unprivileged(rivu_path, open_dir, wrapped_env):
    """Popen arguments that run rivu where permissions count: as nobody
    when the tests run as root, as the current user otherwise, with an
    environment in which a wrapper finds it as "rivu".  As nobody it runs
    a copy in OPEN_DIR: the checkout may be closed to others (a clone
    under /root is 0700)."""
    if os.geteuid() != 0:
        return {"env": wrapped_env()}
    copy = os.path.join(open_dir, "rivu")
    shutil.copy(rivu_path, copy)
    os.chmod(copy, 0o755)
    search = os.pathsep.join([open_dir,
                              os.environ.get("PATH", "/usr/bin:/bin")])
    return {"executable": copy, "env": base_env(PATH=search),
            "user": NOBODY, "group": NOBODY, "extra_groups": []}


@pytest.mark.parametrize("mode, loss", [
    (["-F"], b"rivu: 'log' has become inaccessible: Permission denied\n"),
    (["--follow=name"], b"rivu: log: Permission denied\n"),
], ids=["retry", "no-retry"])
def test_permission_lost_and_regained(background, open_dir, unprivileged,
                                      mode, loss):
    log = os.path.join(open_dir, "log")
    other = os.path.join(open_dir, "other")
    for path in (log, other):
        with open(path, "wb") as f:
            f.write(b"secret 1\n" if path == log else b"other\n")
        os.chmod(path, 0o644)
    # The other input keeps the loop alive without --retry; -q leaves out
    # the headers that the changes of mode would write.
    bg = background(mode + ["-q"] + SOON + FAST + ["log", "other"],
                    cwd=open_dir, **unprivileged)
    want = b"secret 1\nother\n"
    expect_out(bg, want)

    os.chmod(log, 0o200)
    bg.wait_err(loss)
    append(log, b"secret 2\n")
    for i in range(3):
        append(other, b"o%d\n" % i)
        want += b"o%d\n" % i
        expect_out(bg, want)
    assert bg.err == loss

    os.chmod(log, 0o644)
    bg.wait_err(b"rivu: 'log' has become accessible\n")
    # Written again from its start.
    expect_out(bg, want + b"secret 1\nsecret 2\n")
    assert bg.err == loss + b"rivu: 'log' has become accessible\n"


def remove(log, away):
    os.unlink(log)


def rename_away(log, away):
    os.rename(log, away)


def forbid_reading(log, away):
    os.chmod(log, 0)


def replace_with_directory(log, away):
    os.rename(log, away)
    os.mkdir(log)


# What a writer adds to a followed file after the last poll that looked at
# it is still copied when the name is then found to lead nowhere, to
# nothing readable, or to nothing that can be followed.
@TRACED
@pytest.mark.parametrize("lose, report", [
    (remove, b"rivu: 'log' has become inaccessible: " + NO_SUCH_FILE),
    (rename_away, b"rivu: 'log' has become inaccessible: " + NO_SUCH_FILE),
    (forbid_reading,
     b"rivu: 'log' has become inaccessible: Permission denied"),
    (replace_with_directory, UNLIRKABLE.rstrip(b"\n")),
], ids=["removed", "renamed-away", "unreadable", "replaced-by-directory"])
def test_what_a_lost_name_still_holds_is_copied(background, open_dir,
                                                unprivileged, lose, report):
    log = os.path.join(open_dir, "log")
    other = os.path.join(open_dir, "other")
    for path, data in ((log, b"old 1\n"), (other, b"other\n")):
        with open(path, "wb") as f:
            f.write(data)
        os.chmod(path, 0o644)
    # strace runs as rivu does, and writes its log where rivu can write.
    trace = pathlib.Path(open_dir, "strace.log")
    trace.touch(mode=0o666)
    trace.chmod(0o666)
    # rivu stops right after the status check of its third look at the log
    # (after the initial output, the first poll), which finds it unchanged;
    # every unchanged poll then reopens the name.
    stop = stop_at(trace, STATUS_CALLS, 3, log)
    with watched_process("dies") as writer:
        bg = background([f"--pid={writer.pid}", "-F",
                         "--max-unchanged-stats=0"] + FAST
                        + ["log", "other"], cwd=open_dir, wrapper=stop,
                        **unprivileged)
        with stopped_under_strace(bg, trace):
            append(log, b"old 2\n")
            lose(log, os.path.join(open_dir, "away"))
        # The other input was written last: the log's header comes first.
        expect_out(bg, b"==> log <==\nold 1\n\n==> other <==\nother\n"
                   b"\n==> log <==\nold 2\n")
        bg.wait_err(report)
        writer.kill()
        writer.wait()
        assert bg.wait_exit() == 0
    assert bg.err == report + b"\n"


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
        1, b"rivu: write error: No space left on device\n")


def grow(data):
    return lambda bg, log: append(log, data)


def shrink_to(size):
    def change(bg, log):
        os.truncate(log, size)
        bg.wait_err(b"rivu: log: file truncated\n")
    return change


# Nothing before the starting byte is written, however the file gets there,
# and only a file that really shrinks counts as truncated.  The same holds
# when the skip reads the file, as it does for a count too large for an
# offset and when the file is to be read as a stream.
@pytest.mark.parametrize("reading", [[], ["---presume-input-pipe"]],
                         ids=["seeking", "reading"])
@pytest.mark.parametrize("start, changes, want, reports", [
    ("+21", [], b"", b""),
    ("+21", [grow(b"abcde"), grow(b"fghijklmnopqrstuvwxyz")],
     b"klmnopqrstuvwxyz", b""),
    # Past the largest offset that a file system allows or a read reaches.
    ("+9223372036854775800", [grow(b"abcdefghijklmnopqrstuvwxyz")], b"",
     b""),
    # Past any offset at all.
    ("+9223372036854775809", [grow(b"abcdefghijklmnopqrstuvwxyz")], b"",
     b""),
    ("+18446744073709551615", [grow(b"abcdefghijklmnopqrstuvwxyz")], b"",
     b""),
    ("+21", [shrink_to(4), grow(b"x" * 30)], b"x" * 14,
     b"rivu: log: file truncated\n"),
], ids=["unchanged", "grows-past", "past-any-offset", "past-off_t",
        "largest-count", "shrinks-then-grows"])
def test_start_beyond_the_end_waits_for_the_file(background, tmp_path, start,
                                                 changes, want, reports,
                                                 reading):
    log = tmp_path / "log"
    log.write_bytes(b"0123456789")
    with watched_process("dies") as writer:
        # The header, flushed after the first pass of the loop that found
        # nothing, shows that rivu is following.
        bg = background(["-f", "-v", f"--pid={writer.pid}", "-c", start]
                        + reading + FAST + ["log"], cwd=tmp_path)
        expect_out(bg, b"==> log <==\n")
        for change in changes:
            change(bg, log)
        writer.kill()
        writer.wait()
        assert bg.wait_exit() == 0
    assert (bg.out, bg.err) == (b"==> log <==\n" + want, reports)


# A file that grows just to its starting byte still has nothing due, not
# even its header: the other input's next data needs none of its own.
def test_file_just_at_its_starting_byte_has_nothing_due(background,
                                                         tmp_path):
    (tmp_path / "log").write_bytes(b"0123456789")
    (tmp_path / "other").write_bytes(b"o" * 20 + b"other\n")
    bg = background(["-f", "-c", "+21"] + FAST + ["log", "other"],
                    cwd=tmp_path)
    want = b"==> log <==\n\n==> other <==\nother\n"
    expect_out(bg, want)
    # The log polled first in each pass, it is seen at 20 bytes no later
    # than the other input's new line.
    append(tmp_path / "log", b"x" * 10)
    append(tmp_path / "other", b"more\n")
    want += b"more\n"
    expect_out(bg, want)
    append(tmp_path / "log", b"past")
    expect_out(bg, want + b"\n==> log <==\npast")
    assert bg.err == b""


# Nothing before the starting line is written, whatever pieces the file
# grows by, and standing inside a file, standard input counts its lines
# from there.  Each piece is appended (None: the file is truncated) while
# rivu is stopped right after a poll that found the file unchanged, so
# that the next poll sees it alone.
@TRACED
@pytest.mark.parametrize("how", ["operand", "standard-input"])
@pytest.mark.parametrize("start, data, pieces, want", [
    # A line split across appends counts once.
    ("+3", b"a\n", [b"b", b"\nc", b"\nd\n"], b"c\nd\n"),
    ("+3", b"a\n", [b"b\nc\nd\n"], b"c\nd\n"),
    # The skip ends with one append, the starting line comes with the next.
    ("+3", b"a\n", [b"b\n", b"c\n"], b"c\n"),
    # An empty file whose first line is to be left out.
    ("+2", b"", [b"name,size\n", b"x,1\n"], b"x,1\n"),
    # Short of the starting line, not even a header is written.
    ("+4", b"a\n", [b"b\n", b"c"], b""),
    # Truncation moves where reading resumes, not the lines left to skip.
    ("+3", b"a\n", [None, b"b\n", b"c\n"], b"c\n"),
], ids=["split-line", "several-lines", "exactly-to-the-start", "empty",
        "never-reached", "truncated"])
def test_start_line_not_yet_written_waits_for_the_file(
        background, wrapped_env, tmp_path, how, start, data, pieces, want):
    log = tmp_path / "log"
    before = b"before\n" if how == "standard-input" else b""
    log.write_bytes(before + data)
    other = b"o1\no2\no3\n"
    (tmp_path / "other").write_bytes(other)
    trace = tmp_path / "strace.log"
    # The first two status queries are the initial output's, the third is
    # the first poll's; rivu stops after each poll until the last piece is
    # read.
    stop = stop_at(trace, STATUS_CALLS, f"3..{2 * len(pieces) + 2}", log)
    name, operand = ((b"standard input", "-") if how == "standard-input"
                     else (b"log", "log"))
    with open(log, "rb") as stdin, watched_process("dies") as writer:
        stdin.seek(len(before))
        bg = background(["-f", f"--pid={writer.pid}", "-n", start] + FAST
                        + [operand, "other"], cwd=tmp_path, stdin=stdin,
                        env=wrapped_env(), wrapper=stop)
        for i, piece in enumerate(pieces):
            with stopped_under_strace(bg, trace, 2 * i + 1):
                if piece is None:
                    os.truncate(log, 0)
                else:
                    append(log, piece)
            # The next poll finds the piece and reads it.
            with stopped_under_strace(bg, trace, 2 * i + 2):
                pass
        writer.kill()
        writer.wait()
        assert bg.wait_exit() == 0
    initial = b"==> %s <==\n\n==> other <==\n%s" % (
        name, selection(other, "-n +K", int(start)))
    # A truncated input counts as the one written last: no header.
    truncated = None in pieces
    header = b"" if truncated or not want else b"\n==> %s <==\n" % name
    reports = b"rivu: %s: file truncated\n" % name if truncated else b""
    assert (bg.out, bg.err) == (initial + header + want, reports)


# Nothing can ever be due from a start past any offset: not from the file
# that the name named before a rotation either, although its descriptor
# stands where it was, or where a read fails.
def test_start_past_any_offset_takes_nothing_of_a_replaced_file(background,
                                                                tmp_path):
    log = tmp_path / "log"
    log.write_bytes(b"0123456789")
    bg = background(["-F", "-v"] + SOON + ["-c", "+9223372036854775800"]
                    + FAST + ["log"], cwd=tmp_path)
    expect_out(bg, b"==> log <==\n")
    with stopped(bg):
        os.rename(log, tmp_path / "log.1")
        log.write_bytes(b"new\n")
    expect_out(bg, b"==> log <==\nnew\n")
    replaced = b"rivu: 'log' has been replaced;  following end of new file\n"
    # Written before the new data, but read from another pipe.
    bg.wait_err(replaced)
    assert bg.err == replaced


# Standard input may stand anywhere in a file: the starting byte counts from
# there, also while the file is still short of it.
def test_start_beyond_the_end_counts_from_where_standard_input_stands(
        background, tmp_path):
    log = tmp_path / "log"
    log.write_bytes(b"0123456789")
    with open(log, "rb") as stdin, watched_process("dies") as writer:
        stdin.seek(5)
        bg = background(["-f", "-v", f"--pid={writer.pid}", "-c", "+12"]
                        + FAST, stdin=stdin)
        expect_out(bg, b"==> standard input <==\n")
        # From the offset 5, the twelfth byte is the one at 16.
        append(log, b"abcdefghij")
        writer.kill()
        writer.wait()
        assert bg.wait_exit() == 0
    assert (bg.out, bg.err) == (b"==> standard input <==\nghij", b"")


# Standard input standing inside a regular file is followed from the
# offset it reached, whichever way its first part was found: the record
# then matches the file, and polls that find nothing new write nothing,
# not even a header.
@pytest.mark.parametrize("args, first", [
    (["-n", "+1"], b"fghij\n"),
    (["-n", "1"], b"fghij\n"),
    (["-c", "+1"], b"fghij\n"),
    (["-c", "3"], b"ij\n"),
    (["---presume-input-pipe", "-n", "1"], b"fghij\n"),
], ids=["-n +1", "-n 1", "-c +1", "-c 3", "as a stream"])
def test_standard_input_inside_a_file_is_followed_from_its_offset(
        background, tmp_path, args, first):
    (tmp_path / "in").write_bytes(b"abcdefghij\n")
    other = tmp_path / "other"
    other.write_bytes(b"x\n")
    with open(tmp_path / "in", "rb") as stdin:
        stdin.seek(5)
        bg = background(["-f"] + args + FAST + ["-", "other"], stdin=stdin,
                        cwd=tmp_path)
        want = b"==> standard input <==\n" + first + b"\n==> other <==\nx\n"
        expect_out(bg, want)
        for line in (b"y\n", b"z\n"):
            append(other, line)
            want += line
            expect_out(bg, want)
        append(tmp_path / "in", b"more\n")
        want += b"\n==> standard input <==\nmore\n"
        expect_out(bg, want)
        bg.stop()
    assert bg.out == want
