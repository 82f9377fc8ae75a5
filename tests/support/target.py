"""The machine that the rivu under test was built for, as its ELF header
tells, and what the tests must do differently there: the names of its
system calls, the byte order of the locales it loads, the emulator that
runs it, what its C library can load and the texts it gives errors."""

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
ET_DYN = 3

Binary = collections.namedtuple(
    "Binary", "machine big_endian static position_independent")


@functools.cache
def binary(path):
    """The Binary at PATH: its ELF machine number, whether it is
    big-endian, whether it is linked statically (it names no program
    interpreter) and whether it is position-independent."""
    with open(path, "rb") as f:
        elf = f.read()
    assert elf[:4] == b"\x7fELF", f"{path} is not an ELF file"
    is64 = elf[4] == 2
    order = ">" if elf[5] == 2 else "<"
    file_type, machine = struct.unpack_from(order + "HH", elf, 16)
    if is64:
        (phoff,) = struct.unpack_from(order + "Q", elf, 32)
        phentsize, phnum = struct.unpack_from(order + "HH", elf, 54)
    else:
        (phoff,) = struct.unpack_from(order + "I", elf, 28)
        phentsize, phnum = struct.unpack_from(order + "HH", elf, 42)
    types = [struct.unpack_from(order + "I", elf, phoff + i * phentsize)[0]
             for i in range(phnum)]
    return Binary(machine, order == ">", PT_INTERP not in types,
                  file_type == ET_DYN)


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


@functools.cache
def c_library_bytes(path):
    with open(c_library(path), "rb") as f:
        return f.read()


def charset_converter(path, charset):
    """The file of the converter of CHARSET that the C library of the
    binary at PATH would load, or None where its converters are built in
    (musl's).  glibc looks for its converters in a directory fixed when it
    is built, whose name it holds in that of the cache of modules there
    (DIRECTORY/gconv-modules.cache)."""
    directories = set(re.findall(rb"\0(/[^\0]*)/gconv-modules\.cache\0",
                                 c_library_bytes(path)))
    if not directories and not reads_compiled_locales(path):
        return None
    assert len(directories) == 1, (f"no one directory of charset converters "
                                   f"in {c_library(path)}: {directories}")
    return f"{directories.pop().decode()}/{charset}.so"


def has_checked_calls(path):
    """Whether the C library of the binary at PATH has checked variants of
    its calls (glibc's __printf_chk, ...), which fail through
    __chk_fail; musl has none."""
    return b"\0__chk_fail\0" in c_library_bytes(path)


def reads_compiled_locales(path):
    """Whether the C library of the binary at PATH loads locales compiled
    by localedef, as glibc does from its archive or LOCPATH; musl has
    C.UTF-8 built in and reads no locale of another charset or with
    other conventions."""
    return b"/locale-archive\0" in c_library_bytes(path)


# The texts that the C libraries rivu is built on give the errors that the
# tests provoke, by the errors' names: glibc's first, then musl's, where
# they differ.  A library holds the texts of others, or parts of them,
# among its own strings ("I/O error" is in glibc), so the first text that
# the library holds is its own.
ERROR_TEXTS = {
    "EACCES": ["Permission denied"],
    "EBADF": ["Bad file descriptor"],
    "EINVAL": ["Invalid argument"],
    "EIO": ["Input/output error", "I/O error"],
    "EISDIR": ["Is a directory"],
    "EMFILE": ["Too many open files", "No file descriptors available"],
    "ENOENT": ["No such file or directory"],
    "ENOSPC": ["No space left on device"],
    "EPERM": ["Operation not permitted"],
    "EPIPE": ["Broken pipe"],
    "ESPIPE": ["Illegal seek", "Invalid seek"],
}


@functools.cache
def error_text(path, name):
    """The text that the C library of the binary at PATH gives the error
    NAME ("EIO"), as bytes."""
    library = c_library_bytes(path)
    for text in ERROR_TEXTS[name]:
        if b"\0" + text.encode() + b"\0" in library:
            return text.encode()
    raise AssertionError(f"{c_library(path)} holds none of the texts of "
                         f"{name}: {ERROR_TEXTS[name]}")
