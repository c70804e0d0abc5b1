# Lays out the demo as the engine test runs it: the demo's own files (not an addon
# or editor cache a user may have put beside them), the addon's GDScript helpers
# where the install puts them, the DaubwellRaster stand-in, the test scene and the pointer path
# with the calls the C++ tools library makes for it.
cmake_minimum_required(VERSION 3.22)
file(REMOVE_RECURSE "${WORK}")
file(GLOB demo_files "${DEMO}/*.gd" "${DEMO}/*.tscn" "${DEMO}/project.godot")
file(COPY ${demo_files} DESTINATION "${WORK}")
file(GLOB addon_scripts "${ADDON}/*.gd")
file(COPY ${addon_scripts} DESTINATION "${WORK}/addons/daubwell")
file(COPY "${STANDIN}" DESTINATION "${WORK}")
file(COPY "${TEST}/demo_strokes_test.gd" "${TEST}/demo_strokes_test.tscn" "${TEST}/demo_painter_test.gd"
          "${TEST}/demo_painter_test.tscn" DESTINATION "${WORK}")
string(REPLACE "|" ";" emulator "${EMULATOR}")
execute_process(COMMAND ${emulator} "${FIXTURE}" "${WORK}/demo_strokes.txt" RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "the fixture failed (${status})")
endif()
