# Plays one scenario with ambrix-sim and checks its exit status and a part of its error output,
# both stated in the scenario's own comments:
#   # expect-status: N
#   # expect-error: TEXT
# The expected error text holds no semicolon: CMake would read it as a list.
# Called as: cmake -DSIM=<ambrix-sim> -DSCENARIO=<file> -P check_outcome.cmake
file(STRINGS "${SCENARIO}" status_line REGEX "^# expect-status: ")
file(STRINGS "${SCENARIO}" error_line REGEX "^# expect-error: ")
string(REPLACE "# expect-status: " "" status "${status_line}")
string(REPLACE "# expect-error: " "" wanted "${error_line}")
execute_process(COMMAND "${SIM}" run --quiet "${SCENARIO}" RESULT_VARIABLE result ERROR_VARIABLE errors
                OUTPUT_QUIET TIMEOUT 60)
if(NOT "${result}" STREQUAL "${status}")
  message(FATAL_ERROR "exit status ${result}, wanted ${status}; errors:\n${errors}")
endif()
string(FIND "${errors}" "${wanted}" at)
if(at EQUAL -1)
  message(FATAL_ERROR "the errors do not say \"${wanted}\":\n${errors}")
endif()
