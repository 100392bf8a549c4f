# Runs ambrix-sim with ARGS (separated by commas; INPUT, when given, is fed to its standard input) and checks
# its exit status and that its output (standard output and errors together) holds WANT.
# Called as: cmake -DSIM=<ambrix-sim> "-DARGS=run,x.scn" -DSTATUS=2 -DWANT=text [-DINPUT=file] -P check_command.cmake
string(REPLACE "," ";" ARGS "${ARGS}")
if(DEFINED INPUT)
  execute_process(COMMAND "${SIM}" ${ARGS} INPUT_FILE "${INPUT}" RESULT_VARIABLE result OUTPUT_VARIABLE out
                  ERROR_VARIABLE out TIMEOUT 60)
else()
  execute_process(COMMAND "${SIM}" ${ARGS} RESULT_VARIABLE result OUTPUT_VARIABLE out ERROR_VARIABLE out TIMEOUT 60)
endif()
if(NOT "${result}" STREQUAL "${STATUS}")
  message(FATAL_ERROR "ambrix-sim ${ARGS}: exit status ${result}, wanted ${STATUS}:\n${out}")
endif()
string(FIND "${out}" "${WANT}" at)
if(at EQUAL -1)
  message(FATAL_ERROR "ambrix-sim ${ARGS}: the output does not say \"${WANT}\":\n${out}")
endif()
