# Configures, builds and runs tests/subproject (tolvex added with
# add_subdirectory), installs it into a scratch prefix and checks that only
# the subproject's own program was installed.
include("${CMAKE_CURRENT_LIST_DIR}/steps.cmake")
file(REMOVE_RECURSE "${WORK}")
tolvex_step("the subproject does not configure"
  COMMAND ${CMAKE_COMMAND} -S "${SOURCE}/tests/subproject" -B "${WORK}/build" -DTOLVEX_SOURCE=${SOURCE}
          -DCMAKE_BUILD_TYPE=Release)
tolvex_step("the subproject does not build" COMMAND ${CMAKE_COMMAND} --build "${WORK}/build" --target consumer -j 4)
tolvex_step("the subproject's program does not run correctly" COMMAND "${WORK}/build/consumer")
tolvex_step("the subproject does not install"
  COMMAND ${CMAKE_COMMAND} --install "${WORK}/build" --prefix "${WORK}/prefix" OUTPUT_QUIET)
file(GLOB_RECURSE installed RELATIVE "${WORK}/prefix" "${WORK}/prefix/*")
if(NOT installed STREQUAL "bin/consumer")
  message(FATAL_ERROR "installing the subproject installed more than its program: ${installed}")
endif()
