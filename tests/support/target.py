"""The machine that the rivu under test was built for, as its ELF header
tells, and what the tests must do differently there: the names of its
system calls, the byte order of the locales it loads, the emulator that
runs it and what its C library can load."""

import collections
import functools
import os
import re
import struct
import subprocess

# The emulator that runs a rivu built for another machine, such as
# /usr/bin/qemu-s390x; CTest names it for a cross build.  Unset or empty
# for a rivu that runs natively.
EMULATOR = os.environ.get("RIVU_EMULATOR") or None

EM_386 = 3

# The system calls that a machine's C library makes under other names than
# on x86-64, where the tests name them.  32-bit x86 with 64-bit offsets
# and times seeks with _llseek, controls descriptors with fcntl64, and
# pauses with clock_nanosleep_time64 when the pause does not fit 32 bits.
RENAMED_CALLS = {
    EM_386: {
        "lseek": ["_llseek"],
        "fcntl": ["fcntl64"],
        "clock_nanosleep": ["clock_nanosleep", "clock_nanosleep_time64"],
    },
}

PT_INTERP = 3

Binary = collections.namedtuple("Binary", "machine big_endian static")


@functools.cache
def binary(path):
    """The Binary at PATH: its ELF machine number, whether it is
    big-endian, and whether it is linked statically (it names no
    program interpreter)."""
    with open(path, "rb") as f:
        elf = f.read()
    assert elf[:4] == b"\x7fELF", f"{path} is not an ELF file"
    is64 = elf[4] == 2
    order = ">" if elf[5] == 2 else "<"
    (machine,) = struct.unpack_from(order + "H", elf, 18)
    if is64:
        (phoff,) = struct.unpack_from(order + "Q", elf, 32)
        phentsize, phnum = struct.unpack_from(order + "HH", elf, 54)
    else:
        (phoff,) = struct.unpack_from(order + "I", elf, 28)
        phentsize, phnum = struct.unpack_from(order + "HH", elf, 42)
    types = [struct.unpack_from(order + "I", elf, phoff + i * phentsize)[0]
             for i in range(phnum)]
    return Binary(machine, order == ">", PT_INTERP not in types)


def syscall_names(path, name):
    """The names, for strace, of the system call that x86-64 calls NAME,
    as the binary at PATH makes it."""
    return RENAMED_CALLS.get(binary(path).machine, {}).get(name, [name])


@functools.cache
def c_library(path):
    """The file that holds the C library of the binary at PATH: the binary
    itself when it is linked statically, else the libc.so.6 that the
    program interpreter loads for it, which it lists instead of running
    the program when LD_TRACE_LOADED_OBJECTS is set."""
    if binary(path).static:
        return path
    listing = subprocess.run([path], env={"LD_TRACE_LOADED_OBJECTS": "1"},
                             stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                             text=True)
    found = re.search(r"^\s*libc\.so\.6 => (\S+)", listing.stdout, re.M)
    assert found, (f"the loader lists no C library for {path}: "
                   f"{listing.stdout}{listing.stderr}")
    return found.group(1)


def charset_converter(path, charset):
    """The file of the converter of CHARSET that the C library of the
    binary at PATH would load.  The library looks for its converters in a
    directory fixed when it is built, whose name it holds in that of the
    cache of modules there (DIRECTORY/gconv-modules.cache)."""
    with open(c_library(path), "rb") as f:
        directories = set(re.findall(rb"\0(/[^\0]*)/gconv-modules\.cache\0",
                                     f.read()))
    assert len(directories) == 1, (f"no one directory of charset converters "
                                   f"in {c_library(path)}: {directories}")
    return f"{directories.pop().decode()}/{charset}.so"
