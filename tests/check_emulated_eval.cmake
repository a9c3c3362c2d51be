# `tolvex eval` of every objective at n = 1, 2, 4, 7, 10, 33 and 100 prints
# the same text natively and on an emulated CPU without AVX and FMA (QEMU's
# Nehalem model), in hexadecimal, for both the double and the extended
# results.
#   cmake -DCLI=... -DQEMU=qemu-x86_64 -DWORK=... -P check_emulated_eval.cmake
file(REMOVE_RECURSE "${WORK}")
file(MAKE_DIRECTORY "${WORK}")
set(dims 1 2 4 7 10 33 100)
include("${CMAKE_CURRENT_LIST_DIR}/eval_points.cmake")
tolvex_write_eval_points("${WORK}" ${dims})

set(compared 0)
foreach(i RANGE 1 19)
  foreach(n ${dims})
    foreach(format hex extended)
      set(options --hex)
      if(format STREQUAL "extended")
        set(options --extended --hex)
      endif()
      execute_process(COMMAND "${CLI}" eval F${i} "${WORK}/points_${n}.txt" ${options}
        RESULT_VARIABLE native_rc OUTPUT_VARIABLE native ERROR_VARIABLE native_err)
      execute_process(COMMAND ${QEMU} -cpu Nehalem "${CLI}" eval F${i} "${WORK}/points_${n}.txt" ${options}
        RESULT_VARIABLE emulated_rc OUTPUT_VARIABLE emulated ERROR_VARIABLE emulated_err)
      # (Some objectives take only n >= 2 or n >= 4: both must refuse the
      # smaller n with the same message.)
      if(NOT native_rc EQUAL 0 AND NOT native_err MATCHES "takes [0-9]+ to [0-9]+ components")
        message(FATAL_ERROR "F${i} at n = ${n} (${format}): tolvex eval failed natively: ${native_err}")
      endif()
      if(NOT native_rc STREQUAL emulated_rc OR NOT native STREQUAL emulated OR NOT native_err STREQUAL emulated_err)
        message(FATAL_ERROR "F${i} at n = ${n} (${format}): native and emulated outputs differ:\n"
                            "native (exit ${native_rc}):\n${native}\nemulated (exit ${emulated_rc}):\n${emulated}${emulated_err}")
      endif()
      if(native_rc EQUAL 0)
        math(EXPR compared "${compared} + 1")
      endif()
    endforeach()
  endforeach()
endforeach()
# 19 objectives x 7 dimensions x 2 formats, less the few dimensions an
# objective refuses.
if(compared LESS 200)
  message(FATAL_ERROR "expected at least 200 evaluated outputs, compared ${compared}")
endif()
message(STATUS "${compared} outputs identical natively and on an emulated Nehalem CPU (of 266; the rest refused alike)")
