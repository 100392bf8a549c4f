# Plays a scenario under a seed and compares its trace byte for byte with one kept in
# scenarios/data/traces: how threads are run may change, what they do may not. Called as:
#   cmake -DSIM=<ambrix-sim> -DSCENARIO=<file> -DSEED=<seed or "fifo"> -DEXPECTED=<trace> -DOUT=<dir> -P known_trace.cmake
# A change of behaviour that is meant makes new traces: play the same command with --trace into
# scenarios/data/traces/ and review the difference.
get_filename_component(name "${EXPECTED}" NAME)
set(trace "${OUT}/${name}")
set(seed_args "")
if(NOT SEED STREQUAL "fifo")
  set(seed_args --seed ${SEED})
endif()
execute_process(COMMAND "${SIM}" run --quiet ${seed_args} --trace "${trace}" "${SCENARIO}"
                RESULT_VARIABLE result OUTPUT_VARIABLE out ERROR_VARIABLE err)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "the scenario failed (status ${result}):\n${out}${err}")
endif()
execute_process(COMMAND ${CMAKE_COMMAND} -E compare_files "${trace}" "${EXPECTED}" RESULT_VARIABLE differ)
if(NOT differ EQUAL 0)
  execute_process(COMMAND diff "${EXPECTED}" "${trace}" OUTPUT_VARIABLE difference)
  string(SUBSTRING "${difference}" 0 4000 difference)
  message(FATAL_ERROR "the trace of ${SCENARIO} (seed ${SEED}) differs from ${EXPECTED}:\n${difference}")
endif()
