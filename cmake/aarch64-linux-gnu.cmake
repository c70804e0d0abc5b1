# Cross-builds the tree for aarch64 Linux with Debian's cross toolchain
# (g++-aarch64-linux-gnu) and runs what it builds under qemu-user:
#
#   cmake -S . -B build-aarch64 -G Ninja \
#     -DCMAKE_TOOLCHAIN_FILE=cmake/aarch64-linux-gnu.cmake \
#     -DDAUBWELL_AARCH64_EXTRA_ROOT=/path/to/unpacked/arm64/packages
#
# Debian ships the C and C++ runtimes for the cross toolchain, but not
# GoogleTest, libpng or zlib; DAUBWELL_AARCH64_EXTRA_ROOT is a folder that
# Debian's arm64 packages of those were unpacked into (tools/compare-aarch64.sh
# lays it). The top-level -ffp-contract=off matters most here: GCC fuses
# multiply-adds by default on aarch64.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR aarch64)

set(CMAKE_C_COMPILER aarch64-linux-gnu-gcc)
set(CMAKE_CXX_COMPILER aarch64-linux-gnu-g++)

set(DAUBWELL_AARCH64_SYSROOT /usr/aarch64-linux-gnu)
# Try-compile projects read this file again; hand them the folder too.
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES DAUBWELL_AARCH64_EXTRA_ROOT)

set(CMAKE_FIND_ROOT_PATH ${DAUBWELL_AARCH64_SYSROOT})
set(_daubwell_guest_library_path "")
if(DAUBWELL_AARCH64_EXTRA_ROOT)
  list(APPEND CMAKE_FIND_ROOT_PATH ${DAUBWELL_AARCH64_EXTRA_ROOT})
  set(CMAKE_LIBRARY_ARCHITECTURE aarch64-linux-gnu)
  set(_daubwell_guest_library_path
      ${DAUBWELL_AARCH64_EXTRA_ROOT}/usr/lib/aarch64-linux-gnu:${DAUBWELL_AARCH64_EXTRA_ROOT}/lib/aarch64-linux-gnu)
endif()
# Host programs, target everything else: never an x86-64 header or library.
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# CTest and gtest_discover_tests run the aarch64 binaries through this. The
# unpacked libraries (libpng's zlib among them) are found through the guest's
# library path, which leaves the host's own programs alone.
if(_daubwell_guest_library_path)
  set(CMAKE_CROSSCOMPILING_EMULATOR qemu-aarch64 -L ${DAUBWELL_AARCH64_SYSROOT} -E
      LD_LIBRARY_PATH=${_daubwell_guest_library_path})
else()
  set(CMAKE_CROSSCOMPILING_EMULATOR qemu-aarch64 -L ${DAUBWELL_AARCH64_SYSROOT})
endif()
