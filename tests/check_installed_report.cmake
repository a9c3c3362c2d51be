# An installed `tolvex report` runs the Python package installed with it
# (as -DTOLVEX_INSTALL_PYTHON=ON puts it under the prefix), never the source
# tree of the build it came from: the build is installed into a scratch
# prefix with the package beside it, and the report's interpreter (a wrapper
# given as TOLVEX_PYTHON) records the path it was handed.
#   cmake -DBUILD=... -DSOURCE=... -DPYTHON_DIR=lib/python3/dist-packages -DWORK=... -P check_installed_report.cmake
include(${CMAKE_CURRENT_LIST_DIR}/steps.cmake)
file(REMOVE_RECURSE "${WORK}")
set(prefix "${WORK}/prefix")
tolvex_step("install failed" COMMAND ${CMAKE_COMMAND} --install "${BUILD}" --prefix "${prefix}" OUTPUT_QUIET)
file(COPY "${SOURCE}/python/tolvex" DESTINATION "${prefix}/${PYTHON_DIR}" PATTERN "__pycache__" EXCLUDE)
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
