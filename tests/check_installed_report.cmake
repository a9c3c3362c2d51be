# An installed `tolvex report` runs the Python package installed with it
# (the install puts it under the prefix with the tool), never the source
# tree of the build it came from: the build is installed into a scratch
# prefix, and the report's interpreter (a wrapper given as TOLVEX_PYTHON)
# records the path it was handed. `tolvex reference list` runs from there
# too, with the archive installed in the package.
#   cmake -DBUILD=... -DSOURCE=... -DPYTHON_DIR=lib/python3/dist-packages -DWORK=... -P check_installed_report.cmake
include(${CMAKE_CURRENT_LIST_DIR}/steps.cmake)
file(REMOVE_RECURSE "${WORK}")
set(prefix "${WORK}/prefix")
tolvex_step("install failed" COMMAND ${CMAKE_COMMAND} --install "${BUILD}" --prefix "${prefix}" OUTPUT_QUIET)
tolvex_step("tolvex run failed" COMMAND "${prefix}/bin/tolvex" run --objectives F1 --dims 2 --reps 2 --budget 100
  --records "${WORK}/runs.jsonl" OUTPUT_QUIET)
file(WRITE "${WORK}/python" "#!/bin/sh\nprintf '%s' \"$PYTHONPATH\" > \"${WORK}/pythonpath.txt\"\nexec /usr/bin/python3 \"$@\"\n")
file(CHMOD "${WORK}/python" PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE)
tolvex_step("the installed tolvex report failed"
  COMMAND ${CMAKE_COMMAND} -E env --unset=PYTHONPATH --unset=TOLVEX_LIBRARY_DIR TOLVEX_PYTHON=${WORK}/python
          "${prefix}/bin/tolvex" report "${WORK}/runs.jsonl" --out "${WORK}/report" OUTPUT_QUIET)
if(NOT EXISTS "${WORK}/report/index.html")
  message(FATAL_ERROR "no report written")
endif()
file(READ "${WORK}/pythonpath.txt" path)
get_filename_component(resolved "${path}" REALPATH)
get_filename_component(expected "${prefix}/${PYTHON_DIR}" REALPATH)
if(NOT resolved STREQUAL expected)
  message(FATAL_ERROR "the installed tool ran the package at '${path}', not the one under ${prefix}")
endif()
message(STATUS "the installed tolvex report ran ${path}")
execute_process(COMMAND ${CMAKE_COMMAND} -E env --unset=PYTHONPATH --unset=TOLVEX_LIBRARY_DIR
                "${prefix}/bin/tolvex" reference list OUTPUT_VARIABLE listed RESULT_VARIABLE rc)
if(NOT rc EQUAL 0 OR NOT listed MATCHES "cmaes +n=10 ")
  message(FATAL_ERROR "tolvex reference list from the prefix listed no archive:\n${listed}")
endif()
