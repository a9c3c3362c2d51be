# What every platform must print and write the same: `tolvex eval` of every
# objective at n = 1, 2, 4, 10 and 100 (three points each) as double hex,
# extended decimal and extended hex, the records of a small campaign and of
# small campaigns of the evolution strategies, L-SHADE and SPSO (cmaes,
# sep-cmaes, lshade, spso); and a
# shard made here merges with the committed records.
# Both are compared with the committed outputs, which x86-64 natively and
# aarch64 under qemu-aarch64 must each reproduce byte for byte: so the two
# platforms agree with each other. LAUNCHER runs the tool (the emulator);
# WRITE=ON rewrites the committed files instead (only for an intended change
# of the results, and only natively on x86-64).
#   cmake -DCLI=... -DWORK=... -DEXPECTED_EVAL=... -DEXPECTED_RECORDS=... -DEXPECTED_STRATEGIES=...
#         [-DLAUNCHER="qemu-aarch64|-L|/usr/aarch64-linux-gnu"] [-DWRITE=ON] -P check_platform_output.cmake
file(REMOVE_RECURSE "${WORK}")
file(MAKE_DIRECTORY "${WORK}")
string(REPLACE "|" ";" launcher "${LAUNCHER}")
set(dims 1 2 4 10 100)
include("${CMAKE_CURRENT_LIST_DIR}/eval_points.cmake")
tolvex_write_eval_points("${WORK}" ${dims})

set(text "")
foreach(i RANGE 1 19)
  foreach(n ${dims})
    foreach(format "--hex" "--extended" "--extended;--hex")
      execute_process(COMMAND ${launcher} "${CLI}" eval F${i} "points_${n}.txt" ${format} WORKING_DIRECTORY "${WORK}"
        RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
      string(REPLACE ";" " " shown "${format}")
      # (Objectives that take only n >= 2 or n >= 4 refuse the smaller n.)
      if(NOT rc EQUAL 0 AND NOT err MATCHES "takes [0-9]+ to [0-9]+ components")
        message(FATAL_ERROR "tolvex eval F${i} (n = ${n}, ${shown}) failed with ${rc}: ${err}")
      endif()
      string(APPEND text "F${i} n=${n} ${shown} exit ${rc}\n${out}${err}")
    endforeach()
  endforeach()
endforeach()
file(WRITE "${WORK}/eval.txt" "${text}")

execute_process(COMMAND ${launcher} "${CLI}" run --dims 10 --reps 2 --seed 1 --budget 3000 --threads 2
                        --records "${WORK}/records.jsonl"
  RESULT_VARIABLE rc OUTPUT_QUIET ERROR_VARIABLE err)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "tolvex run failed with ${rc}: ${err}")
endif()

# The strategies: Gaussian samples, correctly rounded exp and logarithms,
# and Jacobi eigendecompositions, all of which must be the same bits here.
file(WRITE "${WORK}/strategies.jsonl" "")
foreach(optimiser cmaes sep-cmaes lshade spso)
  execute_process(COMMAND ${launcher} "${CLI}" run --objectives F1,F9,F12,F16 --dims 10 --reps 2 --seed 1 --budget 2000
                          --threads 2 --optimiser ${optimiser} --records "${WORK}/${optimiser}.jsonl"
    RESULT_VARIABLE rc OUTPUT_QUIET ERROR_VARIABLE err)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "tolvex run --optimiser ${optimiser} failed with ${rc}: ${err}")
  endif()
  file(READ "${WORK}/${optimiser}.jsonl" part)
  file(APPEND "${WORK}/strategies.jsonl" "${part}")
endforeach()

# A shard made here merges with the committed records (made on x86-64):
# its runs are the same bytes, so the merge keeps one copy of each.
if(NOT WRITE)
  execute_process(COMMAND ${launcher} "${CLI}" run --dims 10 --reps 2 --seed 1 --budget 3000 --threads 2 --shard 1/2
                          --records "${WORK}/shard.jsonl"
    RESULT_VARIABLE rc OUTPUT_QUIET ERROR_VARIABLE err)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "tolvex run --shard 1/2 failed with ${rc}: ${err}")
  endif()
  execute_process(COMMAND ${launcher} "${CLI}" merge "${EXPECTED_RECORDS}" "${WORK}/shard.jsonl"
                          --records "${WORK}/merged.jsonl"
    RESULT_VARIABLE rc OUTPUT_QUIET ERROR_VARIABLE err)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "tolvex merge of the committed records and this machine's shard failed with ${rc}: ${err}")
  endif()
endif()

set(expected_eval.txt "${EXPECTED_EVAL}")
set(expected_records.jsonl "${EXPECTED_RECORDS}")
set(expected_strategies.jsonl "${EXPECTED_STRATEGIES}")
set(expected_merged.jsonl "${EXPECTED_RECORDS}")
set(made_files eval.txt records.jsonl strategies.jsonl)
if(NOT WRITE)
  list(APPEND made_files merged.jsonl)
endif()
foreach(made ${made_files})
  set(expected "${expected_${made}}")
  if(WRITE)
    file(COPY_FILE "${WORK}/${made}" "${expected}")
    message(STATUS "wrote ${expected}")
    continue()
  endif()
  execute_process(COMMAND ${CMAKE_COMMAND} -E compare_files "${WORK}/${made}" "${expected}" RESULT_VARIABLE differ)
  if(differ)
    message(FATAL_ERROR "${WORK}/${made} differs from the committed ${expected}: compare them with diff")
  endif()
  message(STATUS "${made}: byte-identical to ${expected}")
endforeach()
