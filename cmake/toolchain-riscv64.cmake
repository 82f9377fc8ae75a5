# 64-bit RISC-V with g++-riscv64-linux-gnu; the binaries run under
# qemu-user.
set(CMAKE_SYSTEM_PROCESSOR riscv64)
set(RIVU_CROSS_TRIPLET riscv64-linux-gnu)
set(CMAKE_CROSSCOMPILING_EMULATOR /usr/bin/qemu-riscv64)
include(${CMAKE_CURRENT_LIST_DIR}/cross-debian.cmake)
