# The code a CPU without AVX and FMA runs holds no VEX- or EVEX-encoded
# instruction: disassembles each of FILES and fails on any such mnemonic
# (every AVX, AVX2, FMA and AVX-512 instruction is one starting with v) or
# any ymm, zmm or mask register. CONTROL is a file that must contain some, so
# that the check is seen to find them.
#   cmake -DOBJDUMP=... -DFILES="a;b" -DCONTROL=... -P check_baseline_code.cmake
function(vector_instructions file out)
  execute_process(COMMAND ${OBJDUMP} -d --no-show-raw-insn "${file}"
    RESULT_VARIABLE rc OUTPUT_VARIABLE listing ERROR_VARIABLE err)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "${OBJDUMP} -d ${file} failed: ${err}")
  endif()
  string(REGEX MATCHALL "\n +[0-9a-f]+:\t(v[a-z0-9]+[^\n]*|[^\n]*%[yz]mm[0-9][^\n]*|[^\n]*%k[0-7][^\n]*)" found "${listing}")
  # (verr, verw and the vm* instructions are system instructions, not vector ones.)
  list(FILTER found EXCLUDE REGEX ":\t(verr|verw|vmcall|vmlaunch|vmresume|vmread|vmwrite|vmxon|vmxoff|vmptr)")
  set(${out} "${found}" PARENT_SCOPE)
endfunction()

foreach(file ${FILES})
  vector_instructions("${file}" found)
  list(LENGTH found count)
  if(count GREATER 0)
    list(GET found 0 first)
    message(FATAL_ERROR "${file}: ${count} AVX/FMA/AVX-512 instructions, the first:${first}")
  endif()
  message(STATUS "${file}: no VEX or EVEX instruction")
endforeach()
vector_instructions("${CONTROL}" found)
list(LENGTH found count)
if(count EQUAL 0)
  message(FATAL_ERROR "the check found no vector instruction in ${CONTROL}, which has them")
endif()
message(STATUS "${CONTROL}: ${count} VEX instructions found, as expected")
