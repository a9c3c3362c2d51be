# In a correctly rounded build, the core library must not import a math
# function the objectives call: cos, sin and exp are its own (local) copies,
# and the powers its own code. An import would mean the platform's libm
# answers instead.
#   cmake -DLIBRARY=... -DNM=... -P check_math_imports.cmake
execute_process(COMMAND "${NM}" -D --undefined-only "${LIBRARY}"
  OUTPUT_VARIABLE nm_out RESULT_VARIABLE nm_rc)
if(NOT nm_rc EQUAL 0)
  message(FATAL_ERROR "nm failed on ${LIBRARY}")
endif()
string(REPLACE "\n" ";" lines "${nm_out}")
set(found "")
foreach(line IN LISTS lines)
  if(line MATCHES " U (cos|sin|exp|pow|sincos|__cos_finite|__sin_finite|__exp_finite|__pow_finite)(@.*)?$")
    list(APPEND found "${CMAKE_MATCH_1}")
  endif()
endforeach()
if(found)
  message(FATAL_ERROR "${LIBRARY} imports ${found} from the platform's libm")
endif()
message(STATUS "no math function of the objectives is imported")
