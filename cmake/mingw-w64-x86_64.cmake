# Cross build for 64-bit Windows with the MinGW-w64 compilers of Debian
# (g++-mingw-w64-x86-64):
#   cmake -S . -B build-win -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.cmake
# The programs are linked statically, so they need no DLL beside the system's own,
# and the tests run under Wine when it is installed.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(OPFORGE_MINGW_TARGET x86_64-w64-mingw32)
# The POSIX thread model: GoogleTest needs std::mutex, which the win32 model of
# GCC 12 lacks. Linked statically, it adds no DLL.
set(CMAKE_C_COMPILER ${OPFORGE_MINGW_TARGET}-gcc-posix)
set(CMAKE_CXX_COMPILER ${OPFORGE_MINGW_TARGET}-g++-posix)
set(CMAKE_RC_COMPILER ${OPFORGE_MINGW_TARGET}-windres)

set(CMAKE_FIND_ROOT_PATH /usr/${OPFORGE_MINGW_TARGET})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

set(CMAKE_EXE_LINKER_FLAGS_INIT -static)

find_program(OPFORGE_WINE NAMES wine wine64)
if(OPFORGE_WINE)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${OPFORGE_WINE})
endif()
