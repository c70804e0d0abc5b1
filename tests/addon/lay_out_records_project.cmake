# Lays out the engine test's project: its own files, the helper where the
# addon installs it, and the records the C++ tools library makes.
cmake_minimum_required(VERSION 3.22)
file(REMOVE_RECURSE "${WORK}")
file(COPY "${PROJECT_SOURCE}/" DESTINATION "${WORK}")
file(COPY "${HELPER}" DESTINATION "${WORK}/addons/daubwell")
string(REPLACE "|" ";" emulator "${EMULATOR}")
execute_process(COMMAND ${emulator} "${FIXTURE}" "${WORK}/records.txt" RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "the fixture failed (${status})")
endif()
