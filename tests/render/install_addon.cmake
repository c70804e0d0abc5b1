# Installs BUILD into a fresh PREFIX as a Godot project would get it, checks
# the addon's layout, and loads the installed library through the stand-in
# engine with RENDER (through EMULATOR, its words separated by '|', in a cross
# build). TAG is the platform the .gdextension must name the library for.
cmake_minimum_required(VERSION 3.22)
file(REMOVE_RECURSE "${PREFIX}")
execute_process(COMMAND "${CMAKE_COMMAND}" --install "${BUILD}" --prefix "${PREFIX}"
                OUTPUT_VARIABLE install_output ERROR_VARIABLE install_output RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "cmake --install failed (${status}):\n${install_output}")
endif()
if(NOT install_output MATCHES "STAND-IN build")
  message(FATAL_ERROR "the install did not say that this is the stand-in build:\n${install_output}")
endif()

set(addon "${PREFIX}/addons/daubwell")
foreach(expected daubwell.gdextension daubwell_spans.gd daubwell_stroke.gd daubwell_raster.svg LICENSE STANDIN-BUILD.txt)
  if(NOT EXISTS "${addon}/${expected}")
    message(FATAL_ERROR "the install made no addons/daubwell/${expected}")
  endif()
endforeach()
file(READ "${addon}/LICENSE" installed_licence)
if(NOT installed_licence MATCHES "^MIT License\n")
  message(FATAL_ERROR "addons/daubwell/LICENSE is not the project's MIT licence:\n${installed_licence}")
endif()

# Read whole: the first line starts with ';', which a CMake list would split on.
file(READ "${addon}/daubwell.gdextension" gdextension)
if(NOT gdextension MATCHES "^; [^\n]*STAND-IN build[^\n]*will not load into Godot")
  message(FATAL_ERROR "daubwell.gdextension does not begin by saying it is the stand-in build:\n${gdextension}")
endif()
foreach(required "entry_symbol = \"daubwell_init\"" "compatibility_minimum = \"4.5\"")
  if(NOT gdextension MATCHES "\n${required}\n")
    message(FATAL_ERROR "daubwell.gdextension lacks the line: ${required}")
  endif()
endforeach()
# The editor shows the class with the icon the addon installs.
if(NOT gdextension MATCHES "\n\\[icons\\]\nDaubwellRaster = \"res://addons/daubwell/daubwell_raster\\.svg\"\n")
  message(FATAL_ERROR "daubwell.gdextension gives DaubwellRaster no icon of the addon's:\n${gdextension}")
endif()
foreach(platform linux.x86_64 linux.arm64 windows.x86_64 macos)
  string(REPLACE "." "\\." platform_pattern "${platform}")
  if(NOT gdextension MATCHES "\n${platform_pattern} = \"res://addons/daubwell/bin/[^\"/\n]+\"\n")
    message(FATAL_ERROR "daubwell.gdextension names no library for ${platform}")
  endif()
endforeach()

# The library must be where the file says for this platform, under that name.
string(REPLACE "." "\\." tag_pattern "${TAG}")
if(NOT gdextension MATCHES "\n${tag_pattern} = \"res://([^\"\n]+)\"")
  message(FATAL_ERROR "daubwell.gdextension names no library for this platform, ${TAG}")
endif()
set(library "${PREFIX}/${CMAKE_MATCH_1}")
if(NOT EXISTS "${library}")
  message(FATAL_ERROR "daubwell.gdextension gives ${CMAKE_MATCH_1} for ${TAG}, which the install did not make")
endif()

set(script "${PREFIX}/one-dab.script")
file(WRITE "${script}" "canvas 16 16 255 255 255 255\nblend 0 0 1 1 1 5 0\ndab 8 8 5 3 0.5\nend\n")
string(REPLACE "|" ";" command "${EMULATOR}")
execute_process(COMMAND ${command} "${RENDER}" "${script}" -o "${PREFIX}/one-dab.rgba" --library "${library}"
                OUTPUT_VARIABLE answers ERROR_VARIABLE errors RESULT_VARIABLE status)
if(NOT status EQUAL 0 OR NOT answers STREQUAL "call 1: true\n")
  message(FATAL_ERROR "the installed library did not paint through the stand-in engine (${status}):\n"
          "${answers}${errors}")
endif()
file(REMOVE_RECURSE "${PREFIX}")
