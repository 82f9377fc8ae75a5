# Big-endian 64-bit IBM Z with g++-s390x-linux-gnu; the binaries run under
# qemu-user.
set(CMAKE_SYSTEM_PROCESSOR s390x)
set(RIVU_CROSS_TRIPLET s390x-linux-gnu)
set(CMAKE_CROSSCOMPILING_EMULATOR /usr/bin/qemu-s390x)
include(${CMAKE_CURRENT_LIST_DIR}/cross-debian.cmake)
