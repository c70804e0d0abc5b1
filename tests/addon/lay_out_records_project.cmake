# Lays out the engine test's project: its own files, the helpers where the
# addon installs them, and the records the C++ tools library makes.
cmake_minimum_required(VERSION 3.22)
file(REMOVE_RECURSE "${WORK}")
file(COPY "${PROJECT_SOURCE}/" DESTINATION "${WORK}")
file(GLOB helpers "${ADDON}/*.gd")
file(COPY ${helpers} DESTINATION "${WORK}/addons/daubwell")
string(REPLACE "|" ";" emulator "${EMULATOR}")
execute_process(COMMAND ${emulator} "${FIXTURE}" "${WORK}/records.txt" RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "the fixture failed (${status})")
endif()
