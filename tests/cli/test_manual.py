"""The manual page that the build generates: it renders without a
warning, carries the project version, documents every option that the
help lists, and each of its examples does what the page says."""

import datetime
import pathlib
import re
import subprocess

import pytest

from examples import (all_but_the_first_line, check, follows_across_rotation,
                      numbered)
from follow_support import expect_out, watched_process
from harness import help_options, required_tool
from install_support import project_version

SECTIONS = ["NAME", "SYNOPSIS", "DESCRIPTION", "OPTIONS", "FOLLOWING",
            "EXIT STATUS", "ENVIRONMENT", "FILES", "EXAMPLES", "AUTHORS",
            "REPORTING BUGS", "COPYRIGHT", "SEE ALSO"]


@pytest.fixture(scope="module")
def page(rivu_path):
    """The page generated in the build directory that holds the binary."""
    path = pathlib.Path(rivu_path).parent / "doc/rivu.1"
    assert path.is_file(), f"the build did not generate {path}"
    return path


@pytest.fixture(scope="module")
def rendered(page):
    """The page as text, without emphasis, as man shows it."""
    required_tool("groff")
    r = subprocess.run(["groff", "-man", "-Tutf8", "-P-cbou", str(page)],
                       stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                       check=True)
    return r.stdout.decode()


def sections(text):
    """The rendered page cut into its sections: heading -> text."""
    parts = re.split(r"^(\S.*)$", text, flags=re.M)
    return {parts[i]: parts[i + 1] for i in range(1, len(parts) - 1, 2)}


def test_groff_renders_the_page_without_a_warning(page):
    required_tool("groff")
    r = subprocess.run(["groff", "-man", "-Tutf8", "-ww", "-z", str(page)],
                       stdout=subprocess.PIPE, stderr=subprocess.PIPE)
    assert (r.returncode, r.stderr.decode()) == (0, "")


def test_mandoc_finds_nothing_to_report(page):
    required_tool("mandoc")
    r = subprocess.run(["mandoc", "-T", "lint", "-W", "all", str(page)],
                       stdout=subprocess.PIPE, stderr=subprocess.STDOUT)
    assert (r.returncode, r.stdout.decode()) == (0, "")


def test_header_names_the_project_version_and_a_full_date(page):
    th = page.read_text().split("\n")[0]
    match = re.fullmatch(r'\.TH RIVU 1 (\S+) "rivu ([^"]+)" "User Commands"',
                         th)
    assert match, th
    datetime.date.fromisoformat(match.group(1))
    assert match.group(2) == project_version()


def test_page_has_the_usual_sections(rendered):
    assert [s for s in SECTIONS if s not in sections(rendered)] == []


def test_every_option_of_the_help_is_documented(rivu_path, rendered):
    options = sorted(help_options())
    assert "--max-unchanged-stats" in options and "-F" in options
    text = sections(rendered)["OPTIONS"]
    missing = [o for o in options
               if not re.search(rf"(?<![\w-]){re.escape(o)}(?![\w-])", text)]
    assert missing == []


# The examples, as EXAMPLES shows each one: a command line in bold, then
# what it does.  Each is run as written by the shell, in a directory
# holding the files it names, with this build of rivu as "rivu" on PATH.

def examples(page):
    """The command lines of the EXAMPLES section, roff markup taken off."""
    text = page.read_text().split("\n.SH EXAMPLES\n", 1)[1]
    text = text.split("\n.SH ", 1)[0]
    commands = []
    for entry in text.split(".TP\n")[1:]:
        first = entry.split("\n", 1)[0]
        assert first.startswith(".B "), \
            f"an example without a command: {entry}"
        command = first[len(".B "):].replace("\\-", "-")
        assert "\\" not in command, f"roff left in the example {command!r}"
        commands.append(command)
    return commands


def last_twenty_lines(example):
    (example.directory / "app.log").write_bytes(numbered(30))
    r = example.run()
    assert (r.returncode, r.stderr) == (0, b"")
    assert r.stdout == b"".join(numbered(30).splitlines(True)[10:])


def ends_with_the_watched_process(example):
    # 4242 stands for the process the reader would name: one of the test's.
    log = example.directory / "build.log"
    log.write_bytes(b"compiling\n")
    with watched_process("dies") as builder:
        example.command = example.command.replace("4242", str(builder.pid))
        bg = example.start()
        expect_out(bg, b"compiling\n")
        with open(log, "ab") as f:
            f.write(b"linking\n")
        expect_out(bg, b"compiling\nlinking\n")
        builder.kill()
        builder.wait()
        assert bg.wait_exit() == 0
    assert bg.out == b"compiling\nlinking\n"


def last_sixteen_bytes_of_a_stream(example):
    r = example.run()
    assert (r.returncode, r.stderr) == (0, b"")
    assert r.stdout == b"".join(b"%d\n" % i for i in range(1, 100001))[-16:]


def last_kilobyte_of_each(example):
    a, b = bytes(range(256)) * 5, numbered(300, "b")
    (example.directory / "a").write_bytes(a)
    (example.directory / "b").write_bytes(b)
    r = example.run()
    assert (r.returncode, r.stderr) == (0, b"")
    assert r.stdout == a[-1024:] + b[-1024:]


# What each example of the page says it does.
EXAMPLE_CHECKS = {
    "rivu -n 20 app.log": last_twenty_lines,
    "rivu -F app.log": follows_across_rotation,
    "rivu -f -s 0.5 --pid=4242 build.log": ends_with_the_watched_process,
    "seq 100000 | rivu -c16": last_sixteen_bytes_of_a_stream,
    "rivu -n +2 table.csv": all_but_the_first_line,
    "rivu -q -c 1K a b": last_kilobyte_of_each,
}


def test_every_example_is_checked(page):
    assert examples(page) == list(EXAMPLE_CHECKS)


@pytest.mark.parametrize("command", list(EXAMPLE_CHECKS))
def test_example_does_what_the_page_says(command, wrapped_env, tmp_path):
    check(command, EXAMPLE_CHECKS, tmp_path, wrapped_env())
