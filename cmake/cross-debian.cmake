# What the toolchain files of this directory share: a build with one of
# Debian's cross compilers, named by RIVU_CROSS_TRIPLET.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_CXX_COMPILER ${RIVU_CROSS_TRIPLET}-g++)
# A target that this machine's kernel runs (i686 on x86-64) is linked
# dynamically, as a Debian package for it is: it runs on Debian's C
# library for that machine, installed beside this machine's own, which
# loads its charset converters, and valgrind can replace its malloc and
# the loader applies the hardening of the link.  The binaries that an
# emulator runs are static: the target's C library is installed here only
# for linking, under /usr/${RIVU_CROSS_TRIPLET}, not where its loader
# looks for it.
if(CMAKE_CROSSCOMPILING_EMULATOR)
  set(CMAKE_EXE_LINKER_FLAGS_INIT -static)
endif()

# Libraries and headers come from the target's tree only, so that none of
# the host's is linked in; programs (msgfmt, gzip, python3) from the host.
set(CMAKE_FIND_ROOT_PATH /usr/${RIVU_CROSS_TRIPLET})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
