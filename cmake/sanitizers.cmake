# Instrumented builds, each in a build folder of its own.
#   DAUBWELL_SANITIZE  the whole tree under AddressSanitizer and
#                      UndefinedBehaviorSanitizer; any finding aborts.
#   DAUBWELL_FUZZ      the same with libFuzzer's coverage, plus the fuzz
#                      targets (clang only: -DCMAKE_CXX_COMPILER=clang++-14).
option(DAUBWELL_SANITIZE "Build with AddressSanitizer and UndefinedBehaviorSanitizer" OFF)
option(DAUBWELL_FUZZ "Build the libFuzzer targets, sanitized (clang only)" OFF)

if(DAUBWELL_FUZZ AND NOT CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
  message(FATAL_ERROR "DAUBWELL_FUZZ needs clang for libFuzzer, e.g. -DCMAKE_CXX_COMPILER=clang++-14")
endif()

if(DAUBWELL_SANITIZE OR DAUBWELL_FUZZ)
  # GCC leaves float-cast-overflow out of "undefined"; span fields are
  # converted to integers, so it matters here.
  set(DAUBWELL_SANITIZER_FLAGS
      -fsanitize=address,undefined,float-cast-overflow -fno-sanitize-recover=all -fno-omit-frame-pointer)
  add_compile_options(${DAUBWELL_SANITIZER_FLAGS})
  add_link_options(${DAUBWELL_SANITIZER_FLAGS})
  if(CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
    # Clang links the sanitizer runtime into executables only; the extension
    # finds it in the host that loads it.
    set(DAUBWELL_SANITIZER_RUNTIME_IN_HOST ON)
  endif()
endif()

if(DAUBWELL_FUZZ)
  add_compile_options(-fsanitize=fuzzer-no-link)
endif()
