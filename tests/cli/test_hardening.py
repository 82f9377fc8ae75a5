"""The program is hardened as Debian hardens its packages, as its binary
shows to readelf: a position-independent executable, relocations resolved
at start and then read-only, a protected stack, and the checked variants
of library calls wherever the build type and the C library have them."""

import pathlib
import re
import subprocess

import pytest

import target
from harness import required_tool

# A static binary that is not position-independent shows none of these:
# gcc drops -pie when it links statically, and no loader relocates the
# program.
pytestmark = pytest.mark.dynamic_link(
    "a static binary is not position-independent and is relocated by no "
    "loader")


def readelf(binary, option):
    r = subprocess.run([required_tool("readelf"), "-W", option, binary],
                       stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                       text=True)
    assert r.returncode == 0, r.stderr
    return r.stdout


def library_calls(rivu_path):
    """The C library's functions that the program calls: those it imports,
    or, linked statically, those it holds, which the link takes from the
    library only for a call."""
    if target.binary(rivu_path).static:
        return set(re.findall(r"\sFUNC\s+\w+\s+\w+\s+\d+\s+(\S+)",
                              readelf(rivu_path, "--syms")))
    return set(re.findall(r"\sUND\s+([^\s@]+)",
                          readelf(rivu_path, "--dyn-syms")))


@pytest.fixture(scope="module")
def elf(rivu_path):
    """What readelf shows of the program: its header, segments, dynamic
    section and the flags in it, and the C library's functions it
    calls."""
    dynamic = readelf(rivu_path, "-d")
    flags = set()
    for line in re.findall(r"\((?:FLAGS|FLAGS_1)\)\s+(.*)", dynamic):
        flags.update(line.removeprefix("Flags:").split())
    return {"header": readelf(rivu_path, "-h"),
            "segments": readelf(rivu_path, "-l"),
            "flags": flags,
            "calls": library_calls(rivu_path)}


def build_settings(rivu_path):
    """The build type and the sanitizer setting of the build that made
    the program; a program without its build is taken as a release."""
    cache = pathlib.Path(rivu_path).parent / "CMakeCache.txt"
    values = {}
    if cache.is_file():
        for line in cache.read_text().splitlines():
            key, _, value = line.partition("=")
            values[key.split(":")[0]] = value
    return values.get("CMAKE_BUILD_TYPE", ""), values.get("RIVU_SANITIZE",
                                                          "OFF")


def test_program_is_position_independent(elf):
    assert re.search(r"^\s*Type:\s+DYN\b", elf["header"], re.M)
    assert "PIE" in elf["flags"]


def test_relocations_are_resolved_at_start_then_read_only(elf):
    assert re.search(r"^\s*GNU_RELRO\s", elf["segments"], re.M)
    assert "BIND_NOW" in elf["flags"]


def own_functions_calling(rivu_path, callee):
    """The program's own functions, those with C++ names, whose code calls
    CALLEE, as objdump disassembles them."""
    r = subprocess.run([required_tool("objdump"), "-d", "--no-show-raw-insn",
                        rivu_path], stdout=subprocess.PIPE,
                       stderr=subprocess.PIPE, text=True)
    assert r.returncode == 0, r.stderr
    callers = set()
    function = None
    for line in r.stdout.splitlines():
        start = re.match(r"[0-9a-f]+ <(.*)>:$", line)
        if start:
            function = start.group(1)
        elif re.search(rf"\scall\s.*<{re.escape(callee)}>", line):
            callers.add(function)
    return {f for f in callers if f.startswith("_Z")}


def test_stack_is_protected(elf, rivu_path):
    # A static program holds the C library's __stack_chk_fail also for the
    # library's own protected functions (musl's are): there it must be the
    # program's own functions that call it.
    if target.binary(rivu_path).static:
        assert own_functions_calling(rivu_path, "__stack_chk_fail")
    else:
        assert "__stack_chk_fail" in elf["calls"]


def test_library_calls_are_checked_where_the_build_type_has_them(
        elf, rivu_path):
    # Without optimisation the C library has no checked variants, and the
    # sanitizer build leaves them out for its own checks; musl has none.
    build_type, sanitize = build_settings(rivu_path)
    expected = (build_type != "Debug" and sanitize != "ON"
                and target.has_checked_calls(rivu_path))
    checked = {s for s in elf["calls"]
               if re.fullmatch(r"__\w+_chk", s) and s != "__stack_chk_fail"}
    assert bool(checked) == expected, checked
