# Cross-builds the tree for Windows x86-64 with Debian's MinGW-w64 toolchain
# (g++-mingw-w64-x86-64-posix) and runs what it builds under Wine:
#
#   cmake -S . -B build-windows -G Ninja \
#     -DCMAKE_TOOLCHAIN_FILE=cmake/x86_64-w64-mingw32.cmake
#
# Debian ships no MinGW build of GoogleTest or libpng: GoogleTest is built
# from the sources that Debian's googletest package lays in /usr/src, and the
# tools go without PNG (they write raw RGBA). Programs and the DLL link the C
# and C++ runtimes statically, so the DLL loads into Godot on its own and Wine
# needs no path to the toolchain's DLLs. tools/compare-windows.sh drives it.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

# The posix thread model: std::thread and std::mutex as on Linux.
set(CMAKE_C_COMPILER x86_64-w64-mingw32-gcc-posix)
set(CMAKE_CXX_COMPILER x86_64-w64-mingw32-g++-posix)
set(CMAKE_RC_COMPILER x86_64-w64-mingw32-windres)

set(CMAKE_FIND_ROOT_PATH /usr/x86_64-w64-mingw32)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

set(CMAKE_EXE_LINKER_FLAGS_INIT -static)
set(CMAKE_SHARED_LINKER_FLAGS_INIT -static)

set(DAUBWELL_GTEST_SOURCE_DIR /usr/src/googletest CACHE PATH "GoogleTest's sources, built with the tree")

# CTest and gtest_discover_tests run the Windows programs through Wine, in a
# prefix of the build's own, without a display and without Wine's messages.
# No Mono or Gecko: the programs are console programs.
set(CMAKE_CROSSCOMPILING_EMULATOR ${CMAKE_COMMAND} -E env WINEPREFIX=${CMAKE_BINARY_DIR}/wine-prefix WINEDEBUG=-all
    WINEDLLOVERRIDES=mscoree,mshtml= wine)
