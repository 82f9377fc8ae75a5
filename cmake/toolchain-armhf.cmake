# 32-bit Arm, hard-float (Debian's armhf), with g++-arm-linux-gnueabihf;
# the binaries run under qemu-user.
set(CMAKE_SYSTEM_PROCESSOR arm)
set(RIVU_CROSS_TRIPLET arm-linux-gnueabihf)
set(CMAKE_CROSSCOMPILING_EMULATOR /usr/bin/qemu-arm)
include(${CMAKE_CURRENT_LIST_DIR}/cross-debian.cmake)
