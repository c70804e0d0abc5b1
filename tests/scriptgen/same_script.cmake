# Runs GENERATOR 1 2 (through EMULATOR, its words separated by '|', in a cross
# build) and fails unless it writes EXPECTED byte for byte.
string(REPLACE "|" ";" command "${EMULATOR}")
list(APPEND command "${GENERATOR}" 1 2)
execute_process(COMMAND ${command} OUTPUT_VARIABLE actual RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "daubwell-script-gen 1 2 failed: ${status}")
endif()
file(READ "${EXPECTED}" expected)
if(NOT actual STREQUAL expected)
  file(WRITE "${CMAKE_CURRENT_BINARY_DIR}/seed-1-calls-2.actual" "${actual}")
  message(FATAL_ERROR "daubwell-script-gen 1 2 no longer writes ${EXPECTED}; "
          "what it wrote is in ${CMAKE_CURRENT_BINARY_DIR}/seed-1-calls-2.actual")
endif()
