# Plays a scenario twice with the same seed and checks that both traces are the same, byte for byte.
# Called as: cmake -DSIM=<ambrix-sim> -DSCENARIO=<file> -DOUT=<folder> -P same_trace.cmake
foreach(run first second)
  execute_process(COMMAND "${SIM}" run --quiet --seed 42 --trace "${OUT}/${run}.trace" "${SCENARIO}"
                  RESULT_VARIABLE result TIMEOUT 60)
  if(NOT result EQUAL 0)
    message(FATAL_ERROR "the ${run} run ended with ${result}")
  endif()
endforeach()
file(READ "${OUT}/first.trace" first)
file(READ "${OUT}/second.trace" second)
if(first STREQUAL "")
  message(FATAL_ERROR "the trace is empty")
endif()
if(NOT first STREQUAL second)
  message(FATAL_ERROR "the traces differ: ${OUT}/first.trace ${OUT}/second.trace")
endif()
