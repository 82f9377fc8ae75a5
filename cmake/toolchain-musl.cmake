# x86-64 with musl as the C library, from Debian's musl-dev, compiled by
# this machine's g++: one static program that runs on any x86-64 Linux,
# also in a container image that holds nothing else.
#
# musl's specs file makes g++ use musl's headers, start files and static
# libc instead of glibc's, and search no other headers; the C++ library's
# headers are searched after them.  rivu uses nothing of the C++ library
# at run time, only its headers, so none of the C++ library that was built
# for glibc is linked into rivu.  The specs file beside this one links a
# static position-independent program, hardened as a dynamic one is.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(RIVU_CROSS_TRIPLET x86_64-linux-musl)
set(CMAKE_CXX_COMPILER g++)
# Only GoogleTest's project enables C, and compiles nothing in it.
set(CMAKE_C_COMPILER gcc)
set(RIVU_MUSL_SPECS /usr/lib/${RIVU_CROSS_TRIPLET}/musl-gcc.specs)

# The C++ library's header directories, as g++ searches them for glibc.
execute_process(COMMAND ${CMAKE_CXX_COMPILER} -x c++ -E -v /dev/null
                OUTPUT_QUIET ERROR_VARIABLE search RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "${CMAKE_CXX_COMPILER} cannot preprocess C++")
endif()
string(REGEX MATCH "#include <...> search starts here:\n(.*)\nEnd of search"
       search "${search}")
string(REGEX MATCHALL "[^ \n]+/c\\+\\+/[^ \n]+" cxx_include_dirs
       "${CMAKE_MATCH_1}")
set(cxx_includes)
foreach(dir ${cxx_include_dirs})
  string(APPEND cxx_includes " -isystem ${dir}")
endforeach()

# The C++ library's configuration headers were written for glibc and ask
# its version with __GLIBC_PREREQ (whether gets and the obsolete isinf and
# isnan are still declared, whether the threads functions are in the C
# library itself).  musl answers as a current glibc does to each of them,
# so every version is taken as reached.
set(CMAKE_CXX_FLAGS_INIT
    "-specs=${RIVU_MUSL_SPECS}${cxx_includes} '-D__GLIBC_PREREQ(major, minor)=1'")
set(CMAKE_C_FLAGS_INIT "-specs=${RIVU_MUSL_SPECS}")
set(CMAKE_EXE_LINKER_FLAGS_INIT
    "-specs=${CMAKE_CURRENT_LIST_DIR}/musl-static-pie.specs")

set(CMAKE_FIND_ROOT_PATH /usr/lib/${RIVU_CROSS_TRIPLET}
    /usr/include/${RIVU_CROSS_TRIPLET})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
