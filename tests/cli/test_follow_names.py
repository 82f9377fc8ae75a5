"""Following names: reopened on a cadence, lost, returning and replaced,
leading to another file system, losing and regaining permission, and
what a lost name still held."""

import os
import pathlib
import signal

import pytest

from harness import (NO_SUCH_FILE, OPEN_CALLS, STATUS_CALLS, TRACED,
                     error_text, skip_without_private_mount_namespace,
                     stop_at, stopped_under_strace, strace)
from follow_support import (  # noqa: F401  (fixtures, registered by name)
    APPEARED, FAST, SOON, append, expect_out, open_dir, stopped,
    unprivileged, watched_process)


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
# after: not a poll late, nor early.  Without the option, N is 5.
@TRACED
@pytest.mark.parametrize("options, limit", [
    (["--max-unchanged-stats=0"], 0),
    (["--max-unchanged-stats=1"], 1),
    (["--max-unchanged-stats=3"], 3),
    ([], 5),
], ids=["0", "1", "3", "default"])
def test_unchanged_name_is_reopened_every_limit_plus_one_polls(
        rivu, wrapped_env, tmp_path, options, limit):
    (tmp_path / "log").write_bytes(b"log\n")
    trace = tmp_path / "strace.log"
    n_passes = 3 * (limit + 1) + 1
    # The one input is polled once a pass.  Nothing changes, so each pass
    # ends with a probe of the watched process (this test's), which rivu
    # also makes once at start-up: it is killed at the probe after pass
    # N_PASSES.
    r = rivu(["--follow=name", *options, "-s", "0", f"--pid={os.getpid()}",
              "log"], cwd=tmp_path, env=wrapped_env(),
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
     b"rivu: error reading 'dir': " + error_text("EISDIR") + b"\n"
     b"rivu: dir: cannot follow end of this type of file;"
     b" giving up on this name\n" + NONE_LEFT, 1),
    (["--follow=name", "log"], lambda bg, d: unlink_log(d),
     b"rivu: log: " + NO_SUCH_FILE + b"\n" + NONE_LEFT, 0),
    (["--follow=name", "log"], replace_log_with(os.mkdir),
     UNLIRKABLE + NONE_LEFT, 0),
    (["--follow=name", "log"], replace_log_with(os.mkfifo),
     b"rivu: 'log' has been replaced;  following end of new file\n"
     b"rivu: log: cannot seek to offset 0: " + error_text("ESPIPE")
     + b"\n", 1),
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
    skip_without_private_mount_namespace()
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


@pytest.mark.parametrize("mode, loss", [
    (["-F"], b"rivu: 'log' has become inaccessible: " + error_text("EACCES")
     + b"\n"),
    (["--follow=name"], b"rivu: log: " + error_text("EACCES") + b"\n"),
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
     b"rivu: 'log' has become inaccessible: " + error_text("EACCES")),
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
