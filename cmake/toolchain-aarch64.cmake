# 64-bit Arm with g++-aarch64-linux-gnu; the binaries run under qemu-user.
set(CMAKE_SYSTEM_PROCESSOR aarch64)
set(RIVU_CROSS_TRIPLET aarch64-linux-gnu)
set(CMAKE_CROSSCOMPILING_EMULATOR /usr/bin/qemu-aarch64)
include(${CMAKE_CURRENT_LIST_DIR}/cross-debian.cmake)
