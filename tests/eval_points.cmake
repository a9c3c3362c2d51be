# tolvex_write_eval_points(<folder> <n>...): WORK/points_<n>.txt for each n,
# three points of n components spread over [-100, 100] in steps of 0.01, a
# different pattern for each n. Shared by the checks that compare `tolvex
# eval` output across machines.
function(tolvex_write_eval_points folder)
  foreach(n ${ARGN})
    set(text "")
    foreach(p RANGE 1 3)
      set(line "")
      math(EXPR last "${n} - 1")
      foreach(j RANGE ${last})
        math(EXPR v "(${p} * 7919 + ${j} * 104729 + ${n} * 31) % 20001 - 10000")
        string(APPEND line " ${v}e-2")
      endforeach()
      string(APPEND text "${line}\n")
    endforeach()
    file(WRITE "${folder}/points_${n}.txt" "${text}")
  endforeach()
endfunction()
