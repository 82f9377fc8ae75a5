"""CONTRIBUTING.md's CTest labels: every label of the build is listed, and
each command that chooses tests by label chooses the entries it says."""

import pathlib
import re
import shlex
import subprocess

import pytest

from harness import RIVU, required_tool

SOURCE = pathlib.Path(__file__).resolve().parents[2]
CONTRIBUTING = SOURCE / "CONTRIBUTING.md"

# The entries that each label command of CONTRIBUTING.md runs, by its
# regular expression.
LABEL_COMMANDS = {
    "follow|rotation|soak": {"cli.test_follow", "cli.test_follow_names",
                             "cli.test_follow_starts", "cli.test_rotation",
                             "faults.test_soak"},
}


@pytest.fixture(scope="module")
def build():
    """The build directory of the rivu under test, which holds its CTest
    entries."""
    directory = pathlib.Path(RIVU).parent
    if not (directory / "CTestTestfile.cmake").is_file():
        pytest.skip(f"{RIVU} is not in a build directory: no CTest entries"
                    f" to choose from")
    return directory


def ctest(build, *args):
    r = subprocess.run([required_tool("ctest"), "--test-dir", str(build),
                        *args], stdout=subprocess.PIPE,
                       stderr=subprocess.PIPE, text=True, check=True)
    return r.stdout


def entries(listing):
    """The names of the entries that ctest -N lists."""
    return set(re.findall(r"^\s*Test\s+#\d+: (\S+)$", listing, re.M))


def source_entries():
    """The entries that the pytest files of the checkout make, DIR.test_NAME,
    whether or not a build has them (the sanitizer build leaves out
    faults)."""
    return {f"{p.parent.name}.{p.stem}"
            for p in (SOURCE / "tests").glob("*/test_*.py")}


def listed_labels():
    """The labels in the first column of CONTRIBUTING.md's table."""
    rows = re.findall(r"^\| (`.*`) \|", CONTRIBUTING.read_text(), re.M)
    return {label for row in rows for label in re.findall(r"`(\w+)`", row)}


def test_every_label_is_listed(build):
    # Each entry is labelled with its directory and its name.
    labels = {part.removeprefix("test_") for entry in source_entries()
              for part in entry.split(".")}
    built = set(ctest(build, "--print-labels").split("All Labels:")[1]
                .split())
    assert listed_labels() == labels | built


def test_label_commands_run_what_they_say(build):
    commands = re.findall(r"^    (ctest --test-dir build -L .*)$",
                          CONTRIBUTING.read_text(), re.M)
    regexes = [shlex.split(c)[4] for c in commands]
    assert regexes == list(LABEL_COMMANDS)
    built = entries(ctest(build, "-N"))
    for command, regex in zip(commands, regexes):
        wanted = LABEL_COMMANDS[regex]
        assert wanted <= source_entries()
        chosen = entries(ctest(build, *shlex.split(command)[3:], "-N"))
        assert chosen == wanted & built
