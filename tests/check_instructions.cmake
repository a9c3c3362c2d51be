# A library holds none of a kind of instruction: disassembles each of FILES
# and fails on any. CONTROL is a file that must contain some, so that the
# check is seen to find them. The kinds:
#   vector  what a CPU without AVX and FMA cannot run: every VEX- or
#           EVEX-encoded instruction (each AVX, AVX2, FMA and AVX-512 one
#           starts with v), or any ymm, zmm or mask register;
#   x87     x87 arithmetic and comparisons, which the soft build computes on
#           integers as aarch64 does (the x87 loads and stores that return a
#           long double remain).
#   cmake -DOBJDUMP=... -DKIND=vector|x87 -DFILES="a;b" -DCONTROL=... -P check_instructions.cmake
if(KIND STREQUAL "vector")
  set(pattern "(v[a-z0-9]+[^\n]*|[^\n]*%[yz]mm[0-9][^\n]*|[^\n]*%k[0-7][^\n]*)")
  # (verr, verw and the vm* instructions are system instructions, not vector ones.)
  set(exempt ":\t(verr|verw|vmcall|vmlaunch|vmresume|vmread|vmwrite|vmxon|vmxoff|vmptr)")
  set(what "AVX/FMA/AVX-512 instructions")
elseif(KIND STREQUAL "x87")
  set(pattern "(fi?add|fi?sub|fi?subr|fi?mul|fi?div|fi?divr|fu?comi|fu?com|fsqrt|fprem|frndint|fscale)p?[ \t\n][^\n]*")
  set(exempt "")
  set(what "x87 arithmetic instructions")
else()
  message(FATAL_ERROR "KIND must be vector or x87, not '${KIND}'")
endif()

function(instructions file out)
  execute_process(COMMAND ${OBJDUMP} -d --no-show-raw-insn "${file}"
    RESULT_VARIABLE rc OUTPUT_VARIABLE listing ERROR_VARIABLE err)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "${OBJDUMP} -d ${file} failed: ${err}")
  endif()
  string(REGEX MATCHALL "\n +[0-9a-f]+:\t${pattern}" found "${listing}")
  if(exempt)
    list(FILTER found EXCLUDE REGEX "${exempt}")
  endif()
  set(${out} "${found}" PARENT_SCOPE)
endfunction()

foreach(file ${FILES})
  instructions("${file}" found)
  list(LENGTH found count)
  if(count GREATER 0)
    list(GET found 0 first)
    message(FATAL_ERROR "${file}: ${count} ${what}, the first:${first}")
  endif()
  message(STATUS "${file}: none of the ${what}")
endforeach()
instructions("${CONTROL}" found)
list(LENGTH found count)
if(count EQUAL 0)
  message(FATAL_ERROR "the check found none of the ${what} in ${CONTROL}, which has them")
endif()
message(STATUS "${CONTROL}: ${count} ${what} found, as expected")
