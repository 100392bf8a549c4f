# Explores every scenario file of a folder under a seed range and a strategy, the runner's
# invariants checked; a failed run's replay command is in the output. Called as:
#   cmake -DSIM=<ambrix-sim> -DDIR=<scenarios> -DSEEDS=A..B -DSTRATEGY=random|pct [-DFAULTS=RATE]
#         [-DPLANT=NAME -DEXPECT_FAILURE=ON] -P explore.cmake
file(GLOB scenarios "${DIR}/*.scn")
list(SORT scenarios)
set(extra "")
if(DEFINED FAULTS)
  list(APPEND extra --faults ${FAULTS})
endif()
if(DEFINED PLANT)
  list(APPEND extra --plant ${PLANT})
endif()
execute_process(COMMAND "${SIM}" explore ${scenarios} --seeds ${SEEDS} --strategy ${STRATEGY} ${extra}
                        --results results.jsonl --traces traces
                RESULT_VARIABLE result OUTPUT_VARIABLE out ERROR_VARIABLE err TIMEOUT 1200)
message("${err}")
if(EXPECT_FAILURE)
  if(NOT result EQUAL 1 OR NOT err MATCHES "invariant: " OR NOT err MATCHES "replay: ambrix-sim run --seed [0-9]+")
    message(FATAL_ERROR "the exploration did not find the planted fault (status ${result})")
  endif()
elseif(NOT result EQUAL 0)
  message(FATAL_ERROR "the exploration failed (status ${result}); each failure above names its replay command")
endif()
