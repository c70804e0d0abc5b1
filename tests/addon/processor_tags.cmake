# cmake -P: the processor names that CMake gives on each platform become
# Godot's feature tags in the addon's .gdextension.
include(${CMAKE_CURRENT_LIST_DIR}/../../cmake/godot_feature_tags.cmake)

set(_cases
    "x86_64=x86_64" "AMD64=x86_64" "amd64=x86_64" "x64=x86_64"
    "i386=x86_32" "i686=x86_32" "x86=x86_32"
    "aarch64=arm64" "arm64=arm64" "ARM64=arm64"
    "armv7l=arm32" "armv8l=arm32" "arm=arm32"
    "riscv64=rv64")
set(_failures "")
foreach(_case IN LISTS _cases)
  string(REPLACE "=" ";" _case "${_case}")
  list(GET _case 0 _processor)
  list(GET _case 1 _expected)
  daubwell_godot_processor_tag("${_processor}" _tag _known)
  if(NOT _tag STREQUAL _expected OR NOT _known)
    string(APPEND _failures "  ${_processor}: '${_tag}' (known: ${_known}), expected '${_expected}'\n")
  endif()
endforeach()
daubwell_godot_processor_tag("ppc64le" _tag _known)
if(_known OR NOT _tag STREQUAL "ppc64le")
  string(APPEND _failures "  ppc64le: '${_tag}' (known: ${_known}), expected its own name, unknown\n")
endif()
if(_failures)
  message(FATAL_ERROR "processor names mapped wrongly:\n${_failures}")
endif()
