"""The README's examples: the one it opens with, shown with its output,
and those of its Usage section, each a command line and what it does."""

import pathlib
import re

import pytest

from examples import (Example, all_but_the_first_line, check,
                      follows_across_rotation)
from follow_support import append

README = pathlib.Path(__file__).resolve().parents[2] / "README.md"
LICENCE = pathlib.Path("/usr/share/common-licenses/GPL-3")


def readme_section(heading):
    text = README.read_text().split(f"\n## {heading}\n", 1)[1]
    return text.split("\n## ", 1)[0]


def shown_example():
    """The command of the README's first example and the output it shows."""
    block = README.read_text().split("\n    $ ", 1)[1].split("\n\n", 1)[0]
    command, *output = block.split("\n")
    return command, "".join(line[4:] + "\n" for line in output).encode()


def usage_examples():
    """The command lines of the Usage section, after the synopsis, each
    without the description beside it."""
    blocks = [b.strip("\n") for b in readme_section("Usage").split("\n\n")]
    synopsis, block = [b for b in blocks if b.startswith("    ")][:2]
    assert synopsis == "    rivu [OPTION]... [FILE]..."
    return [re.split(r"\s{2,}", line.strip())[0]
            for line in block.split("\n") if not line.startswith(" " * 20)]


def last_lines_of_the_licence(example):
    r = example.run()
    assert (r.returncode, r.stderr) == (0, b"")
    assert r.stdout == b"".join(LICENCE.read_bytes().splitlines(True)[-10:])


def last_bytes_of_the_licence(example):
    r = example.run()
    assert (r.returncode, r.stderr) == (0, b"")
    assert r.stdout == LICENCE.read_bytes()[-100:]


def end_of_a_stream(example):
    r = example.run()
    assert (r.returncode, r.stderr, r.stdout) == (0, b"",
                                                  b"99998\n99999\n100000\n")


def follows_a_log_by_name(example):
    # The log in /var/log stands for one of the test's.
    example.command = example.command.replace("/var/log/app.log", "app.log")
    follows_across_rotation(example)


def waits_for_a_line(example):
    log = example.directory / "app.log"
    log.write_bytes(b"booting\n")
    bg = example.start()
    append(log, b"started\n")
    # The pipeline ends once rivu has: grep's match has to end it too.
    assert bg.wait_exit() == 0
    assert (bg.out, bg.err) == (b"started\n", b"")


# What each example of the Usage section says it does.
USAGE_CHECKS = {
    "rivu /usr/share/common-licenses/GPL-3": last_lines_of_the_licence,
    "rivu -c 100 /usr/share/common-licenses/GPL-3": last_bytes_of_the_licence,
    "rivu -n +2 table.csv": all_but_the_first_line,
    "seq 100000 | rivu -n 3": end_of_a_stream,
    "rivu -F /var/log/app.log": follows_a_log_by_name,
    "rivu -f app.log | grep -m1 started": waits_for_a_line,
}


def test_every_usage_example_is_checked():
    assert usage_examples() == list(USAGE_CHECKS)


@pytest.mark.parametrize("command", list(USAGE_CHECKS))
def test_usage_example_does_what_the_readme_says(command, wrapped_env,
                                                  tmp_path):
    check(command, USAGE_CHECKS, tmp_path, wrapped_env())


def test_first_example_shows_what_it_prints(wrapped_env, tmp_path):
    command, output = shown_example()
    r = Example(command, tmp_path, wrapped_env()).run()
    assert (r.returncode, r.stderr, r.stdout) == (0, b"", output)
