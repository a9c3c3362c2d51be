# A campaign's records are the same bytes whichever code path glibc takes:
# runs `tolvex run` as is and with glibc's non-FMA path forced, and compares.
#   cmake -DCLI=... -DWORK=... -P check_machine_independent_run.cmake
file(REMOVE_RECURSE "${WORK}")
file(MAKE_DIRECTORY "${WORK}")
set(args run --dims 10 --reps 3 --seed 1 --threads 2)
execute_process(COMMAND "${CLI}" ${args} --records "${WORK}/default.jsonl"
  RESULT_VARIABLE rc1 OUTPUT_QUIET)
execute_process(COMMAND ${CMAKE_COMMAND} -E env GLIBC_TUNABLES=glibc.cpu.hwcaps=-AVX2,-FMA
                        "${CLI}" ${args} --records "${WORK}/without_fma.jsonl"
  RESULT_VARIABLE rc2 OUTPUT_QUIET)
if(NOT rc1 EQUAL 0 OR NOT rc2 EQUAL 0)
  message(FATAL_ERROR "tolvex run failed (${rc1}, ${rc2})")
endif()
execute_process(COMMAND ${CMAKE_COMMAND} -E compare_files "${WORK}/default.jsonl" "${WORK}/without_fma.jsonl"
  RESULT_VARIABLE differ)
if(differ)
  message(FATAL_ERROR "the records depend on glibc's code path: ${WORK}/default.jsonl and without_fma.jsonl differ")
endif()
file(READ "${WORK}/default.jsonl" records)
string(REGEX MATCHALL "\n" lines "${records}")
list(LENGTH lines count)
if(NOT count EQUAL 57)
  message(FATAL_ERROR "expected 57 records, found ${count}")
endif()
message(STATUS "57 records, byte-identical on both of glibc's code paths")
