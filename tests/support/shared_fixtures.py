"""The fixtures and hooks of the tests that run the built rivu, those of
tests/cli and of tests/faults: tests/conftest.py registers them for both.

Some tests cannot run everywhere; each is marked with the reason, and
skips only where it cannot run:
- native: under an emulator, such as the tests that trace rivu's system
  calls (strace would see those of the emulator);
- charset_converters: where the C library that rivu runs on cannot load
  the converter of a charset other than UTF-8, as for a static build for
  a machine that an emulator runs, whose C library looks for its
  converters where that machine's would be installed;
- dynamic_link: for a static rivu that is not position-independent,
  such as a build for a machine that an emulator runs, which shows none
  of the hardening that a loader applies (a static position-independent
  rivu, such as the build for musl, applies it itself);
- compiled_locales: where the C library reads no locales compiled by
  localedef (musl, which has C.UTF-8 built in), for the tests that need
  a locale of another charset or of other conventions;
- pseudo_terminal: where no pseudo-terminal can be had, as in a chroot
  without /dev/pts.
With RIVU_FORBID_SKIPS set, a skip fails the test unless RIVU_ALLOWED_SKIPS
(a comma-separated list of the marks above) allows the skips of its mark.
"""

import os
import shlex

import pytest

import target
from harness import (NO_PSEUDO_TERMINAL, RIVU, Background, base_env,
                     pseudo_terminals_missing, run)
from target import EMULATOR


def pytest_configure(config):
    for mark in ("native(reason): cannot run under an emulator",
                 "charset_converters(charset): needs the C library's"
                 " converter of CHARSET",
                 "dynamic_link(reason): needs a rivu linked"
                 " dynamically",
                 "compiled_locales(reason): needs a locale compiled by"
                 " localedef",
                 "pseudo_terminal: needs a pseudo-terminal"):
        config.addinivalue_line("markers", mark)


def skip_conditions():
    """mark -> function (the mark) -> the reason to skip its tests here,
    or None where they can run."""
    def native(mark):
        if EMULATOR:
            return f"under the emulator {EMULATOR}: {mark.args[0]}"
        return None

    def charset_converters(mark):
        (charset,) = mark.args
        module = target.charset_converter(RIVU, charset)
        if module is not None and not os.path.exists(module):
            return (f"the C library that rivu runs on cannot load its "
                    f"{charset} converter: there is no {module}")
        return None

    def dynamic_link(mark):
        program = target.binary(RIVU)
        if program.static and not program.position_independent:
            return (f"{RIVU} is linked statically, not position-independent:"
                    f" {mark.args[0]}")
        return None

    def compiled_locales(mark):
        if not target.reads_compiled_locales(RIVU):
            return (f"the C library of {RIVU} reads no compiled locales:"
                    f" {mark.args[0]}")
        return None

    def pseudo_terminal(mark):
        return NO_PSEUDO_TERMINAL if pseudo_terminals_missing() else None

    return {"native": native, "charset_converters": charset_converters,
            "dynamic_link": dynamic_link,
            "compiled_locales": compiled_locales,
            "pseudo_terminal": pseudo_terminal}


SKIP_CONDITIONS = skip_conditions()


def pytest_runtest_setup(item):
    """Skip a marked test where it cannot run, noting whether the skip is
    one that RIVU_ALLOWED_SKIPS allows."""
    allowed = os.environ.get("RIVU_ALLOWED_SKIPS", "").split(",")
    for name, condition in SKIP_CONDITIONS.items():
        mark = item.get_closest_marker(name)
        reason = condition(mark) if mark else None
        if reason:
            item.allowed_skip = name in allowed
            pytest.skip(reason)


@pytest.hookimpl(hookwrapper=True)
def pytest_runtest_makereport(item, call):
    """With RIVU_FORBID_SKIPS set (CI runs as root and has every tool), a
    skipped test fails, with the reason it gave for skipping, unless its
    skip is one that RIVU_ALLOWED_SKIPS allows."""
    report = (yield).get_result()
    if (report.skipped and os.environ.get("RIVU_FORBID_SKIPS")
            and not getattr(item, "allowed_skip", False)):
        reason = (report.longrepr[2] if isinstance(report.longrepr, tuple)
                  else str(report.longrepr))
        report.outcome = "failed"
        report.longrepr = ("skipped where RIVU_FORBID_SKIPS forbids it: "
                           + reason.removeprefix("Skipped: "))


@pytest.fixture(scope="session")
def rivu_path():
    if not os.access(RIVU, os.X_OK):
        pytest.fail(f"no rivu to run at {RIVU}: build it (scripts/build) "
                    f"or name it in RIVU")
    return RIVU


@pytest.fixture
def rivu(rivu_path):
    return run


@pytest.fixture(scope="session")
def wrapped_env(rivu_path, tmp_path_factory):
    """wrapped_env(**extra) -> an environment of base_env in which a
    wrapper or a shell finds this build of rivu as "rivu" on the PATH, so
    that its messages start with "rivu: " as elsewhere.  A rivu for
    another machine is a script there that runs it under the emulator, as
    this machine's kernel cannot start it."""
    directory = tmp_path_factory.mktemp("bin")
    program = os.path.abspath(rivu_path)
    if EMULATOR:
        script = directory / "rivu"
        script.write_text(f"#!/bin/sh\nexec {shlex.quote(EMULATOR)} -0 rivu "
                          f"{shlex.quote(program)} \"$@\"\n")
        script.chmod(0o755)
    else:
        os.symlink(program, directory / "rivu")
    search = os.pathsep.join([str(directory),
                              os.environ.get("PATH", "/usr/bin:/bin")])

    def make(**extra):
        return base_env(PATH=search, **extra)
    return make


@pytest.fixture
def write(tmp_path):
    """write(name, data) -> path of a new file in the test's directory."""
    def make(name, data):
        path = tmp_path / name
        path.write_bytes(data)
        return str(path)
    return make


@pytest.fixture
def background(rivu_path):
    """background(args, ...) -> a Background, killed after the test."""
    started = []

    def start(args, **kw):
        b = Background(args, **kw)
        started.append(b)
        return b
    yield start
    for b in started:
        b.stop()
