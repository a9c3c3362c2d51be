# The R package or the Octave MEX function, built against an installed copy
# of this build as a user builds it (pkg-config), then its own tests and the
# golden points through it, compared bit for bit (tools/same_bits.py).
#   cmake -DBINDING=r|octave -DBUILD=... -DSOURCE=... -DPYTHON=... -DWORK=... -P check_bindings.cmake
include(${CMAKE_CURRENT_LIST_DIR}/steps.cmake)
file(REMOVE_RECURSE "${WORK}")
set(prefix "${WORK}/prefix")
tolvex_step("install failed" COMMAND ${CMAKE_COMMAND} --install "${BUILD}" --prefix "${prefix}" OUTPUT_QUIET)
file(GLOB pc_dir "${prefix}/lib*/pkgconfig" "${prefix}/lib/*/pkgconfig")
set(ENV{PKG_CONFIG_PATH} "${pc_dir}")
tolvex_step("cannot write the golden points"
  COMMAND ${CMAKE_COMMAND} -E env TOLVEX_LIBRARY_DIR=${BUILD}/lib PYTHONPATH=${SOURCE}/python
          "${PYTHON}" "${SOURCE}/tools/same_bits.py" write "${WORK}/cases" OUTPUT_QUIET)
if(BINDING STREQUAL "r")
  # From a copy: R CMD INSTALL builds its objects inside the package's folder.
  file(MAKE_DIRECTORY "${WORK}/library")
  file(COPY "${SOURCE}/bindings/r" DESTINATION "${WORK}")
  tolvex_step("R CMD INSTALL failed" COMMAND R CMD INSTALL --no-test-load -l "${WORK}/library" "${WORK}/r"
    OUTPUT_QUIET)
  set(ENV{R_LIBS} "${WORK}/library")
  tolvex_step("the R package's tests failed" COMMAND Rscript testthat.R WORKING_DIRECTORY "${SOURCE}/bindings/r/tests")
  # As CRAN would check it: no ERROR and no WARNING (the NOTEs that remain
  # are listed in docs/install.md). Offline: no remote incoming checks.
  tolvex_step("R CMD build failed" COMMAND R CMD build --no-build-vignettes "${WORK}/r" WORKING_DIRECTORY "${WORK}"
    OUTPUT_QUIET)
  file(GLOB tarball "${WORK}/tolvex_*.tar.gz")
  execute_process(COMMAND ${CMAKE_COMMAND} -E env _R_CHECK_CRAN_INCOMING_REMOTE_=false
                          R CMD check --as-cran --no-manual "${tarball}"
                  WORKING_DIRECTORY "${WORK}" OUTPUT_VARIABLE check_output ERROR_VARIABLE check_output)
  string(REGEX MATCH "Status: [^\n]*" check_status "${check_output}")
  if(check_status MATCHES "ERROR|WARNING" OR NOT check_status)
    message(FATAL_ERROR "R CMD check --as-cran: ${check_status}\n${check_output}")
  endif()
  message(STATUS "R CMD check --as-cran: ${check_status}")
  tolvex_step("R could not evaluate the golden points"
    COMMAND Rscript "${SOURCE}/tools/r_evaluate_cases.R" "${WORK}/cases" "${WORK}/results")
else()
  execute_process(COMMAND pkg-config --cflags --libs tolvex OUTPUT_VARIABLE flags OUTPUT_STRIP_TRAILING_WHITESPACE)
  execute_process(COMMAND pkg-config --variable=libdir tolvex OUTPUT_VARIABLE libdir OUTPUT_STRIP_TRAILING_WHITESPACE)
  separate_arguments(flags UNIX_COMMAND "${flags}")
  tolvex_step("mkoctfile --mex failed" COMMAND mkoctfile --mex ${flags} "-Wl,-rpath,${libdir}"
    "${SOURCE}/bindings/matlab/tolvex.c" -o "${WORK}/tolvex.mex")
  set(octave octave-cli --no-gui --no-init-file -q --path "${WORK}" --path "${SOURCE}/bindings/matlab/tests")
  tolvex_step("the MEX function's tests failed" COMMAND ${octave} --eval "test_tolvex")
  # Octave's own optimiser logged: a campaign's records that the report
  # reads, the same bytes when it is made again.
  foreach(copy a b)
    tolvex_step("the Octave campaign failed"
      COMMAND ${octave} --eval "assert(campaign_fminsearch('${WORK}/octave-${copy}.jsonl') == 4)")
  endforeach()
  file(READ "${WORK}/octave-a.jsonl" first)
  file(READ "${WORK}/octave-b.jsonl" second)
  if(NOT first STREQUAL second)
    message(FATAL_ERROR "the Octave campaign made other records when made again")
  endif()
  tolvex_step("the report could not read the Octave campaign's records"
    COMMAND ${CMAKE_COMMAND} -E env TOLVEX_LIBRARY_DIR=${BUILD}/lib PYTHONPATH=${SOURCE}/python
            "${PYTHON}" -m tolvex report "${WORK}/octave-a.jsonl" --out "${WORK}/octave-report" OUTPUT_QUIET)
  tolvex_step("Octave could not evaluate the golden points"
    COMMAND ${octave} --eval "evaluate_cases('${WORK}/cases', '${WORK}/results')")
endif()
tolvex_step("results differ from the golden values"
  COMMAND "${PYTHON}" "${SOURCE}/tools/same_bits.py" check "${WORK}/cases" "${WORK}/results" "${BINDING}")
