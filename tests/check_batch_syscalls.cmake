# A batch call makes no system call of its own: the system calls of a
# program making 10 and 1010 pairs of small batch calls (one thread, and
# the thread rule's own choice) are counted by strace, and must be as many.
#   cmake -DSTRACE=... -DPROGRAM=... -DWORK=... -P check_batch_syscalls.cmake
file(MAKE_DIRECTORY "${WORK}")
foreach(count 10 1010)
  execute_process(COMMAND "${STRACE}" -f -qq -o "${WORK}/calls_${count}.txt" "${PROGRAM}" ${count}
    RESULT_VARIABLE rc OUTPUT_QUIET)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "${PROGRAM} ${count} under strace failed (${rc})")
  endif()
  file(STRINGS "${WORK}/calls_${count}.txt" lines)
  list(LENGTH lines calls_${count})
endforeach()
if(NOT calls_10 EQUAL calls_1010)
  message(FATAL_ERROR "1000 more pairs of batch calls made ${calls_1010} system calls against ${calls_10}: "
                      "see ${WORK}/calls_1010.txt")
endif()
message(STATUS "${calls_10} system calls for 10 and for 1010 pairs of batch calls")
