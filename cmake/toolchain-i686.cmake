# 32-bit x86 with g++-i686-linux-gnu; an x86-64 kernel runs the binaries,
# on Debian's i386 C library.
set(CMAKE_SYSTEM_PROCESSOR i686)
set(RIVU_CROSS_TRIPLET i686-linux-gnu)
include(${CMAKE_CURRENT_LIST_DIR}/cross-debian.cmake)
