# Fails when the pixel core or the shared library takes a transcendental
# function or fmod from the C library: their last bits differ between
# libraries, and the core's bytes would with them. Reads the symbols with the
# build's own nm, so a cross build checks its own files: a call of one is an
# undefined symbol, or in a Windows DLL an import (__imp_sin) or, as MinGW
# links its math in, a function of that name.
#
#   cmake -DNM=nm -DFILES="core.a|libdaubwell.so" -P math_symbols.cmake
string(REPLACE "|" ";" files "${FILES}")
# sincos is what GCC makes of a sin and a cos of one argument; __sin_finite
# and the like are glibc's forms under -ffinite-math-only; a leading _ is
# Mach-O's and 32-bit Windows' prefix; @ starts an ELF symbol version.
set(forbidden "^_*(sin|cos|sincos|pow|exp|log|fmod)[fl]?(_finite)?(@.*)?$")
set(found "")
foreach(file IN LISTS files)
  if(NOT EXISTS "${file}")
    message(FATAL_ERROR "no such file: ${file}")
  endif()
  set(listings "")
  # The static symbol table, and for a shared library its dynamic one, which
  # is what the loader resolves (a stripped library has only that).
  foreach(options IN ITEMS "" "-D")
    execute_process(COMMAND "${NM}" ${options} "${file}"
      RESULT_VARIABLE status OUTPUT_VARIABLE listing ERROR_VARIABLE errors)
    if(status EQUAL 0)
      string(APPEND listings "${listing}\n")
    elseif(options STREQUAL "")
      message(FATAL_ERROR "${NM} ${file} failed: ${errors}")
    endif()
  endforeach()
  string(REPLACE "\n" ";" lines "${listings}")
  set(symbols 0)
  foreach(line IN LISTS lines)
    # "[address] type name" in GNU, LLVM and emscripten nm alike.
    if(line MATCHES "^[0-9a-fA-F]*[ \t]+([A-Za-z])[ \t]+(__imp_)?([^ \t]+)$")
      math(EXPR symbols "${symbols} + 1")
      set(type "${CMAKE_MATCH_1}")
      set(name "${CMAKE_MATCH_3}")
      if(type MATCHES "^[UwTtWIi]$" AND name MATCHES "${forbidden}")
        list(APPEND found "${name} in ${file}")
      endif()
    endif()
  endforeach()
  if(symbols EQUAL 0)
    message(FATAL_ERROR "no symbols read from ${file}: is ${NM} its nm?")
  endif()
  message(STATUS "${file}: ${symbols} symbols")
endforeach()
if(found)
  list(REMOVE_DUPLICATES found)
  string(REPLACE ";" "\n  " found "${found}")
  message(FATAL_ERROR "the core calls the C library's math:\n  ${found}")
endif()
