# 32-bit Arm, soft-float (Debian's armel), with g++-arm-linux-gnueabi; the
# binaries run under qemu-user.
set(CMAKE_SYSTEM_PROCESSOR arm)
set(RIVU_CROSS_TRIPLET arm-linux-gnueabi)
set(CMAKE_CROSSCOMPILING_EMULATOR /usr/bin/qemu-arm)
include(${CMAKE_CURRENT_LIST_DIR}/cross-debian.cmake)
