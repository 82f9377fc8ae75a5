"""Names in messages: quoted for the locale, unprintable bytes escaped."""

import os

import pytest

from harness import (NO_SUCH_FILE, TRACED, base_env, compiled_locale,
                     error_text, run, traced)
from follow_support import FAST, expect_out

# What follows the quoted name in the message for a missing operand.
FOR_READING = b" for reading: " + NO_SUCH_FILE + b"\n"


def cannot_open(rivu, name, env=None):
    """The quoted form of NAME in the message for a missing operand."""
    r = rivu([os.fsdecode(name)], env=env)
    assert r.returncode == 1
    prefix = b"rivu: cannot open "
    assert r.stderr.startswith(prefix), r.stderr
    return r.stderr[len(prefix):]


@pytest.mark.parametrize("name, shown", [
    (b"plain", b"'plain'"),
    (b"it's", b"'it\\'s'"),
    (b"back\\slash", b"'back\\\\slash'"),
    (b"tab\there", b"'tab\\there'"),
    (b"nl\nbell\a", b"'nl\\nbell\\a'"),
    (b"ctl\x01\x1b\x7f", b"'ctl\\001\\033\\177'"),
    (b"high\xe9\xff", b"'high\\351\\377'"),
    (b"?#~{} $&*;|", b"'?#~{} $&*;|'"),
])
def test_c_locale(rivu, tmp_path, monkeypatch, name, shown):
    monkeypatch.chdir(tmp_path)
    assert cannot_open(rivu, name) == shown + FOR_READING


@pytest.mark.parametrize("name, shown", [
    (b"plain", "‘plain’".encode()),
    (b"it's", "‘it's’".encode()),
    ("caf\u00e9".encode(), "‘caf\u00e9’".encode()),
    (b"bad\xff", "‘bad\\377’".encode()),
    (b"cut\xc3", "‘cut\\303’".encode()),
    (b"cut\xe2\x80", "‘cut\\342\\200’".encode()),
    (b"ctl\x01", "‘ctl\\001’".encode()),
])
def test_utf8_locale(rivu, tmp_path, monkeypatch, name, shown):
    monkeypatch.chdir(tmp_path)
    env = compiled_locale("C").env
    assert cannot_open(rivu, name, env) == shown + FOR_READING


@pytest.mark.compiled_locales("zh_CN.GB18030, whose charset is GB18030")
@pytest.mark.charset_converters("GB18030")
def test_gb18030_locale(rivu, tmp_path, monkeypatch):
    monkeypatch.chdir(tmp_path)
    env = compiled_locale("zh_CN", "GB18030").env
    shown = cannot_open(rivu, b"log", env)
    # The system's error text may be translated; the marks are what matter.
    assert shown.startswith(b"\xa1\xaelog\xa1\xaf "), shown


def test_alias_file_maps_the_c_code_set_to_utf8(rivu, tmp_path,
                                                 monkeypatch):
    monkeypatch.chdir(tmp_path)
    aliases = tmp_path / "aliases"
    aliases.mkdir()
    (aliases / "charset.alias").write_text(
        "# the C locale's code set, as glibc and musl name it, as UTF-8\n"
        "ANSI_X3.4-1968 UTF-8\nASCII UTF-8\n")
    env = base_env(CHARSETALIASDIR=str(aliases))
    assert cannot_open(rivu, b"log", env) == (
        "‘log’".encode() + FOR_READING)


# Messages that show a name without quotes: what the test does to NAME in
# DIRECTORY, with ENV, -> its standard error.
def follow_directory(background, directory, name, env):
    os.mkdir(directory / os.fsdecode(name))
    bg = background(["-f", "-v", name], cwd=directory, env=env)
    assert bg.wait_exit() == 1
    # The header is data: written as it is.
    assert bg.out == b"==> " + name + b" <==\n"
    return bg.err


def follow_removed_name(background, directory, name, env):
    (directory / os.fsdecode(name)).write_bytes(b"x\n")
    bg = background(["--follow=name", "--max-unchanged-stats=1"] + FAST
                    + [name], cwd=directory, env=env)
    expect_out(bg, b"x\n")
    os.unlink(directory / os.fsdecode(name))
    assert bg.wait_exit() == 0
    return bg.err


def follow_truncated(background, directory, name, env):
    (directory / os.fsdecode(name)).write_bytes(b"x\n")
    bg = background(["-f"] + FAST + [name], cwd=directory, env=env)
    expect_out(bg, b"x\n")
    os.truncate(directory / os.fsdecode(name), 0)
    bg.wait_err(b": file truncated\n")
    return bg.err


def injected(make, syscall_fault, args):
    def scenario(background, directory, name, env):
        path = directory / os.fsdecode(name)
        make(path)
        r = run(args + [name], cwd=directory, env=env,
                wrapper=traced(path, syscall_fault))
        assert r.returncode == 1
        return r.stderr
    return scenario


def seventeen_bytes(path):
    path.write_bytes(b"0123456789abcdefg")


SHOWN_UNQUOTED = [
    (follow_directory, b"%s: cannot follow end of this type of file;"
                       b" giving up on this name"),
    (follow_removed_name, b"%s: " + error_text("ENOENT")),
    (follow_truncated, b"%s: file truncated"),
    pytest.param(
        injected(seventeen_bytes, "lseek:error=EINVAL:when=1", ["-c+7"]),
        b"%s: cannot seek to relative offset 6: " + error_text("EINVAL"),
        marks=TRACED),
    pytest.param(injected(os.mkdir, "close:error=EIO:when=1", ["-f"]),
                 b"closing %s (fd=3): " + error_text("EIO"), marks=TRACED),
    pytest.param(
        injected(seventeen_bytes, "fcntl:error=EIO:when=1", ["-f"]),
        b"%s: cannot change nonblocking mode: " + error_text("EIO"),
        marks=TRACED),
]


@pytest.mark.parametrize("scenario, line", SHOWN_UNQUOTED,
                         ids=["directory", "removed", "truncated", "seek",
                              "close", "nonblocking"])
@pytest.mark.parametrize("name, shown, locale", [
    (b"n\x1b[31mRED", b"n\\033[31mRED", "C"),
    (b"back\\slash \xc3\xa9", b"back\\slash \\303\\251", "C"),
    (b"back\\slash \xc3\xa9\xff", b"back\\slash \xc3\xa9\\377", "C.UTF-8"),
], ids=["escape-C", "backslash-C", "backslash-UTF-8"])
def test_names_shown_without_quotes_escape_unprintable_bytes(
        background, wrapped_env, tmp_path, scenario, line, name, shown,
        locale):
    if locale == "C":
        env = wrapped_env()
    else:
        utf8 = compiled_locale("C").env
        env = wrapped_env(LC_ALL=utf8["LC_ALL"], LOCPATH=utf8["LOCPATH"])
    err = scenario(background, tmp_path, name, env)
    assert b"rivu: " + line % shown in err.splitlines(), err
    assert b"\x1b" not in err
