# The pixel results are defined to the bit: no fused multiply-add, no
# reassociation, anywhere in the tree, whichever compiler builds it.
#   GCC, clang    -ffp-contract=off, never fast-math (clang contracts by default)
#   MSVC          /fp:precise, and /fp:contract- where the compiler has it
#                 (versions before it may fuse under /fp:precise in AVX2 code)
#   clang-cl      /fp:precise, which in clang contracts within an expression,
#                 then the GCC-style -ffp-contract=off after it
# CMake sets MSVC for clang-cl too; its compiler id is Clang.
include(CheckCXXCompilerFlag)

if(MSVC)
  set(DAUBWELL_GNU_LIKE_COMPILER OFF)
  add_compile_options(/fp:precise)
  if(CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
    add_compile_options(/clang:-ffp-contract=off)
  else()
    check_cxx_compiler_flag(/fp:contract- DAUBWELL_HAS_FP_CONTRACT_OFF)
    if(DAUBWELL_HAS_FP_CONTRACT_OFF)
      add_compile_options(/fp:contract-)
    endif()
  endif()
else()
  set(DAUBWELL_GNU_LIKE_COMPILER ON)
  add_compile_options(-ffp-contract=off -fno-fast-math -Wall -Wextra)
endif()
