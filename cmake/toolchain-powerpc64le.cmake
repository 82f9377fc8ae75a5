# Little-endian 64-bit POWER (Debian's ppc64el) with
# g++-powerpc64le-linux-gnu; the binaries run under qemu-user.
set(CMAKE_SYSTEM_PROCESSOR ppc64le)
set(RIVU_CROSS_TRIPLET powerpc64le-linux-gnu)
set(CMAKE_CROSSCOMPILING_EMULATOR /usr/bin/qemu-ppc64le)
include(${CMAKE_CURRENT_LIST_DIR}/cross-debian.cmake)
