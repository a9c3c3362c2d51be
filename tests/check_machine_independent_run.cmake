# A campaign's records (of DE, the two evolution strategies and L-SHADE) are the
# same bytes on every path the machine can take: runs `tolvex run` as is, with glibc's non-FMA code path forced, with
# the forced plain library (the x86-64 baseline's code) preloaded and, when
# QEMU is given, on an emulated CPU without AVX and FMA; and compares.
#   cmake -DCLI=... -DWORK=... [-DPLAIN_LIBRARY=...] [-DQEMU=qemu-x86_64]
#         -P check_machine_independent_run.cmake
file(REMOVE_RECURSE "${WORK}")
file(MAKE_DIRECTORY "${WORK}")
set(args run --dims 10 --reps 3 --seed 1 --threads 2)

# tolvex_run(<name> [launcher...]): the campaign's records into WORK/<name>.jsonl.
function(tolvex_run name)
  execute_process(COMMAND ${ARGN} "${CLI}" ${args} --records "${WORK}/${name}.jsonl"
    RESULT_VARIABLE rc OUTPUT_QUIET ERROR_VARIABLE err)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "tolvex run (${name}) failed with ${rc}: ${err}")
  endif()
  foreach(optimiser cmaes sep-cmaes lshade spso)
    execute_process(COMMAND ${ARGN} "${CLI}" run --objectives F1,F9,F12,F16 --dims 10 --reps 2 --budget 3000
                            --threads 2 --optimiser ${optimiser} --records "${WORK}/${name}.${optimiser}.jsonl"
      RESULT_VARIABLE rc OUTPUT_QUIET ERROR_VARIABLE err)
    if(NOT rc EQUAL 0)
      message(FATAL_ERROR "tolvex run --optimiser ${optimiser} (${name}) failed with ${rc}: ${err}")
    endif()
  endforeach()
endfunction()

tolvex_run(default)
tolvex_run(glibc_without_fma ${CMAKE_COMMAND} -E env GLIBC_TUNABLES=glibc.cpu.hwcaps=-AVX2,-FMA)
set(variants glibc_without_fma)
if(PLAIN_LIBRARY)
  tolvex_run(baseline_library ${CMAKE_COMMAND} -E env LD_PRELOAD=${PLAIN_LIBRARY})
  list(APPEND variants baseline_library)
endif()
if(QEMU)
  tolvex_run(emulated_nehalem ${QEMU} -cpu Nehalem)
  list(APPEND variants emulated_nehalem)
endif()
foreach(variant ${variants})
  foreach(file "" .cmaes .sep-cmaes .lshade .spso)
    execute_process(COMMAND ${CMAKE_COMMAND} -E compare_files "${WORK}/default${file}.jsonl"
                            "${WORK}/${variant}${file}.jsonl" RESULT_VARIABLE differ)
    if(differ)
      message(FATAL_ERROR "the records depend on the machine: ${WORK}/default${file}.jsonl and "
                          "${variant}${file}.jsonl differ")
    endif()
  endforeach()
endforeach()
file(READ "${WORK}/default.jsonl" records)
string(REGEX MATCHALL "\n" lines "${records}")
list(LENGTH lines count)
if(NOT count EQUAL 57)
  message(FATAL_ERROR "expected 57 records, found ${count}")
endif()
message(STATUS "57 records of DE and 8 of each evolution strategy, byte-identical natively and ${variants}")
