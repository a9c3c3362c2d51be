# Configures, builds and runs tests/subproject (tolvex added with
# add_subdirectory), installs it into a scratch prefix and checks that only
# the subproject's own program was installed.
file(REMOVE_RECURSE "${WORK}")
execute_process(COMMAND ${CMAKE_COMMAND} -S "${SOURCE}/tests/subproject" -B "${WORK}/build" -DTOLVEX_SOURCE=${SOURCE}
  -DCMAKE_BUILD_TYPE=Release RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "the subproject does not configure")
endif()
execute_process(COMMAND ${CMAKE_COMMAND} --build "${WORK}/build" --target consumer -j 4 RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "the subproject does not build")
endif()
execute_process(COMMAND "${WORK}/build/consumer" RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "the subproject's program does not run correctly")
endif()
execute_process(COMMAND ${CMAKE_COMMAND} --install "${WORK}/build" --prefix "${WORK}/prefix" RESULT_VARIABLE rc
  OUTPUT_QUIET)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "the subproject does not install")
endif()
file(GLOB_RECURSE installed RELATIVE "${WORK}/prefix" "${WORK}/prefix/*")
if(NOT installed STREQUAL "bin/consumer")
  message(FATAL_ERROR "installing the subproject installed more than its program: ${installed}")
endif()
