# The soft build computes every 80-bit operation on integers, as aarch64
# does: its library holds no x87 arithmetic or comparison instruction (the
# x87 loads and stores that return a long double remain). CONTROL, the
# hardware build, must hold some, so that the check is seen to find them.
#   cmake -DOBJDUMP=... -DFILE=... -DCONTROL=... -P check_no_x87_arithmetic.cmake
function(x87_arithmetic file out)
  execute_process(COMMAND ${OBJDUMP} -d --no-show-raw-insn "${file}"
    RESULT_VARIABLE rc OUTPUT_VARIABLE listing ERROR_VARIABLE err)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "${OBJDUMP} -d ${file} failed: ${err}")
  endif()
  string(REGEX MATCHALL "\n +[0-9a-f]+:\t(fi?add|fi?sub|fi?subr|fi?mul|fi?div|fi?divr|fu?comi|fu?com|fsqrt|fprem|frndint|fscale)p?[ \t\n][^\n]*" found "${listing}")
  set(${out} "${found}" PARENT_SCOPE)
endfunction()

x87_arithmetic("${FILE}" found)
list(LENGTH found count)
if(count GREATER 0)
  list(GET found 0 first)
  message(FATAL_ERROR "${FILE}: ${count} x87 arithmetic instructions, the first:${first}")
endif()
message(STATUS "${FILE}: no x87 arithmetic instruction")
x87_arithmetic("${CONTROL}" found)
list(LENGTH found count)
if(count EQUAL 0)
  message(FATAL_ERROR "the check found no x87 arithmetic in ${CONTROL}, which has it")
endif()
message(STATUS "${CONTROL}: ${count} x87 arithmetic instructions found, as expected")
