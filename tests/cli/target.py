"""The machine that the rivu under test was built for, as its ELF header
tells, and what the tests must do differently there: the names of its
system calls, the byte order of the locales it loads, the emulator that
runs it and what its C library can load."""

import collections
import functools
import os
import struct

# The emulator that runs a rivu built for another machine, such as
# /usr/bin/qemu-s390x; CTest names it for a cross build.  Unset or empty
# for a rivu that runs natively.
EMULATOR = os.environ.get("RIVU_EMULATOR") or None

EM_386, EM_S390, EM_X86_64, EM_AARCH64 = 3, 22, 62, 183

# The directory of each machine's libraries on Debian, /usr/lib/NAME,
# where its C library looks for its charset converters.
MULTIARCH = {
    EM_386: "i386-linux-gnu",
    EM_S390: "s390x-linux-gnu",
    EM_X86_64: "x86_64-linux-gnu",
    EM_AARCH64: "aarch64-linux-gnu",
}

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


def charset_converter(path, charset):
    """The file of the C library's converter of CHARSET for the machine of
    the binary at PATH: a module that the library loads when it needs it,
    so that it lies on this machine only where the target's C library is
    installed."""
    directory = MULTIARCH[binary(path).machine]
    return f"/usr/lib/{directory}/gconv/{charset}.so"
