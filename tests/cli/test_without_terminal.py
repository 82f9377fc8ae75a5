"""The tests that need a pseudo-terminal, run where none can be had: in a
mount namespace whose /dev/pts is an empty file system, as in a chroot
that lacks it.  Each skips with the reason before it starts, and fails
instead where skips are forbidden."""

import os
import pathlib
import subprocess
import sys
import xml.etree.ElementTree as ElementTree

import pytest

from harness import (NO_PSEUDO_TERMINAL, required_tool,
                     skip_without_private_mount_namespace)

TESTS = pathlib.Path(__file__).resolve().parents[1]

FORBIDDEN = "skipped where RIVU_FORBID_SKIPS forbids it: "


def outcomes(report):
    """test name -> (outcome, message) from the JUnit XML REPORT, for the
    tests that did not pass."""
    found = {}
    for case in ElementTree.parse(report).iter("testcase"):
        name = f"{case.get('classname')}.{case.get('name')}"
        for outcome in case:
            if outcome.tag in ("skipped", "error", "failure"):
                found[name] = (outcome.tag, outcome.get("message"))
        found.setdefault(name, ("passed", None))
    return found


@pytest.mark.skipif(os.geteuid() != 0,
                    reason="mounts in a mount namespace of its own, which"
                           " needs root")
@pytest.mark.parametrize("forbid, status, outcome, message", [
    (False, 0, "skipped", NO_PSEUDO_TERMINAL),
    # Reported by pytest as an error in the setup, which is where it skips.
    (True, 1, "error",
     f'failed on setup with "{FORBIDDEN}{NO_PSEUDO_TERMINAL}"'),
], ids=["skips allowed", "skips forbidden"])
def test_terminal_tests_where_there_is_no_pseudo_terminal(
        tmp_path, forbid, status, outcome, message):
    skip_without_private_mount_namespace()
    env = {k: v for k, v in os.environ.items()
           if k not in ("RIVU_FORBID_SKIPS", "RIVU_ALLOWED_SKIPS")}
    if forbid:
        env["RIVU_FORBID_SKIPS"] = "1"
    report = tmp_path / "report.xml"
    # Run from the test's directory, where hypothesis may keep its files.
    r = subprocess.run(
        [required_tool("unshare"), "--mount", "sh", "-c",
         'mount -t tmpfs none /dev/pts && exec "$@"', "sh",
         sys.executable, "-m", "pytest", "-q", "-p", "no:cacheprovider",
         "-m", "pseudo_terminal", f"--junitxml={report}", str(TESTS)],
        stdout=subprocess.PIPE, stderr=subprocess.STDOUT, env=env,
        cwd=tmp_path, timeout=120)
    output = r.stdout.decode(errors="replace")
    assert r.returncode == status, output
    found = outcomes(report)
    assert found, output
    assert found == dict.fromkeys(found, (outcome, message)), output
