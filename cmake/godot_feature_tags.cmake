# Godot's feature tag for a processor (x86_32, x86_64, arm32, arm64, rv64),
# from the name that CMAKE_SYSTEM_PROCESSOR gives it on the platform that
# builds: uname -m on Linux, AMD64 or ARM64 on Windows, arm64 on macOS. A
# processor that Godot has no tag for gives its own name in lower case, and
# r_known false. Script mode can include it too (tests/addon).
function(daubwell_godot_processor_tag p_processor r_tag r_known)
  string(TOLOWER "${p_processor}" _processor)
  set(_known TRUE)
  if(_processor MATCHES "^(x86_64|amd64|x64|em64t)$")
    set(_tag x86_64)
  elseif(_processor MATCHES "^(i[3-6]86|x86|x86_32)$")
    set(_tag x86_32)
  elseif(_processor MATCHES "^(aarch64|arm64.*)$")
    set(_tag arm64)
  elseif(_processor MATCHES "^arm") # armv7l, armv8l (32 bits on a 64-bit kernel), ...
    set(_tag arm32)
  elseif(_processor MATCHES "^(riscv64|rv64)$")
    set(_tag rv64)
  else()
    set(_tag ${_processor})
    set(_known FALSE)
  endif()
  set(${r_tag} ${_tag} PARENT_SCOPE)
  set(${r_known} ${_known} PARENT_SCOPE)
endfunction()
