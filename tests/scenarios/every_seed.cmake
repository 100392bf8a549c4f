# Plays every scenario file under each seed of a range, so that a failure that depends on the
# schedule cannot come back unnoticed. Called as:
#   cmake -DSIM=<ambrix-sim> -DDIR=<scenarios folder> -DFIRST=<seed> -DLAST=<seed> -P every_seed.cmake
file(GLOB scenarios "${DIR}/*.scn")
list(SORT scenarios)
set(failed "")
foreach(seed RANGE ${FIRST} ${LAST})
  execute_process(COMMAND "${SIM}" run --quiet --seed ${seed} ${scenarios}
                  RESULT_VARIABLE result OUTPUT_VARIABLE out ERROR_VARIABLE err TIMEOUT 300)
  if(NOT result EQUAL 0)
    string(APPEND failed "seed ${seed} (status ${result}):\n${out}${err}\n")
  endif()
endforeach()
if(NOT failed STREQUAL "")
  message(FATAL_ERROR "scenarios failed under these seeds (replay one with `ambrix-sim run --seed N FILE`):\n${failed}")
endif()
