# What the toolchain files of this directory share: a static build with
# one of Debian's cross compilers, named by RIVU_CROSS_TRIPLET.  Static,
# so that the binaries run on this machine without the target's shared C
# library: natively where the kernel runs them, else under the emulator.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_CXX_COMPILER ${RIVU_CROSS_TRIPLET}-g++)
set(CMAKE_EXE_LINKER_FLAGS_INIT -static)

# Libraries and headers come from the target's tree only, so that none of
# the host's is linked in; programs (msgfmt, gzip, python3) from the host.
set(CMAKE_FIND_ROOT_PATH /usr/${RIVU_CROSS_TRIPLET})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
