# tolvex_step(<message> COMMAND ... [execute_process options]): runs one step
# of a packaging check; a nonzero exit stops the check with the message.
function(tolvex_step message)
  execute_process(${ARGN} RESULT_VARIABLE rc)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "${message}")
  endif()
endfunction()
