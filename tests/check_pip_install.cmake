# pip installs the package from the source tree without any package index,
# into a fresh virtual environment that sees the system's numpy.
file(REMOVE_RECURSE "${WORK}")
execute_process(COMMAND "${PYTHON}" -m venv --system-site-packages "${WORK}/venv" RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "cannot create a virtual environment (Debian: python3-venv)")
endif()
execute_process(COMMAND "${WORK}/venv/bin/python" -m pip install --no-index --no-cache-dir "${SOURCE}"
  RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "pip install --no-index failed")
endif()
execute_process(COMMAND "${WORK}/venv/bin/python" -c
  "import tolvex, numpy; assert tolvex.get('F1')(tolvex.get('F1').optimum(10)) == -450.0; print(tolvex.__file__)"
  WORKING_DIRECTORY "${WORK}" RESULT_VARIABLE rc OUTPUT_VARIABLE where)
if(NOT rc EQUAL 0 OR NOT where MATCHES "venv")
  message(FATAL_ERROR "the installed package does not work (${where})")
endif()
