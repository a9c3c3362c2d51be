# The Debian package (cpack -G DEB, the deb preset): the libraries under
# their SONAMEs, the headers, pkg-config and CMake files, the tool, and the
# Python package. Its Depends are derived, never listed by hand: the shared
# libraries' from dpkg-shlibdeps, the Python package's from its imports
# (tools/python_depends.py asks dpkg which package holds each module).
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME tolvex)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT "tolvex developers <developers@tolvex.invalid>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "bit-exact benchmark objectives F1-F19 and an experiment driver")
# (The summary is its first line; an empty line is a paragraph break.)
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION "tolvex evaluates nineteen continuous benchmark objectives with the same
bits on every machine, runs optimiser campaigns (differential evolution,
CMA-ES, sep-CMA-ES, random search or your own program), and writes logs,
records, IOHanalyzer data and an HTML report with tables for papers.

This package holds the libraries, their headers and pkg-config and CMake
files, the tolvex command and the Python package.")
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION science)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE "https://tolvex.invalid/")
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS ON)
set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS_POLICY ">=")
set(CPACK_STRIP_FILES ON)
set(CPACK_SOURCE_IGNORE_FILES "/build/;/\\\\.git/")

find_program(TOLVEX_DPKG_QUERY dpkg-query)
if(TOLVEX_INSTALL_PYTHON AND TOLVEX_DPKG_QUERY)
  find_package(Python3 COMPONENTS Interpreter REQUIRED)
  execute_process(COMMAND ${Python3_EXECUTABLE} ${PROJECT_SOURCE_DIR}/tools/python_depends.py
                          ${PROJECT_SOURCE_DIR}/python/tolvex
    OUTPUT_VARIABLE _tolvex_python_depends OUTPUT_STRIP_TRAILING_WHITESPACE RESULT_VARIABLE _rc)
  if(NOT _rc EQUAL 0)
    message(FATAL_ERROR "the Python package's Debian dependencies could not be derived")
  endif()
  # Line 1: Depends (imported when a command runs); line 2: Suggests (optional).
  string(REPLACE "\n" ";" _tolvex_python_depends "${_tolvex_python_depends}")
  list(GET _tolvex_python_depends 0 CPACK_DEBIAN_PACKAGE_DEPENDS)
  list(LENGTH _tolvex_python_depends _n)
  if(_n GREATER 1)
    list(GET _tolvex_python_depends 1 CPACK_DEBIAN_PACKAGE_SUGGESTS)
  endif()
  set(CPACK_DEBIAN_PACKAGE_DEPENDS "python3, ${CPACK_DEBIAN_PACKAGE_DEPENDS}")
endif()

# Debian's documentation files: the copyright and the changelog (gzip -9n,
# so that the package is reproducible). The package's files carry the time
# of the changelog's last entry (SOURCE_DATE_EPOCH in the deb package
# preset: 2026-12-25 12:00 UTC), and nothing of the folders it was built in
# (TOLVEX_DEBIAN_PACKAGE's file-prefix maps, no build run path): two builds
# in two folders give the same bytes (tools/check-packages.sh compares them).
install(FILES ${PROJECT_SOURCE_DIR}/packaging/debian/copyright DESTINATION share/doc/tolvex)
find_program(TOLVEX_GZIP gzip)
if(TOLVEX_GZIP)
  add_custom_command(OUTPUT ${PROJECT_BINARY_DIR}/changelog.gz
    COMMAND ${TOLVEX_GZIP} -9nc ${PROJECT_SOURCE_DIR}/packaging/debian/changelog > ${PROJECT_BINARY_DIR}/changelog.gz
    DEPENDS ${PROJECT_SOURCE_DIR}/packaging/debian/changelog VERBATIM)
  add_custom_target(tolvex_debian_changelog ALL DEPENDS ${PROJECT_BINARY_DIR}/changelog.gz)
  install(FILES ${PROJECT_BINARY_DIR}/changelog.gz DESTINATION share/doc/tolvex)
endif()
# A manual page for the command and each subcommand, made from their --help
# by the tool just built (tools/man_pages.py; gzipped without a date).
if(TARGET tolvex_cli)
  # (Debian's Python, whose numpy the report's help imports.)
  find_program(TOLVEX_DEBIAN_PYTHON python3 PATHS /usr/bin NO_DEFAULT_PATH REQUIRED)
  add_custom_command(OUTPUT ${PROJECT_BINARY_DIR}/man/tolvex.1.gz
    COMMAND ${CMAKE_COMMAND} -E env TOLVEX_LIBRARY_DIR=$<TARGET_FILE_DIR:tolvex> LD_LIBRARY_PATH=$<TARGET_FILE_DIR:tolvex>
            PYTHONPATH=${PROJECT_SOURCE_DIR}/python TOLVEX_PYTHON=${TOLVEX_DEBIAN_PYTHON}
            ${TOLVEX_DEBIAN_PYTHON} ${PROJECT_SOURCE_DIR}/tools/man_pages.py $<TARGET_FILE:tolvex_cli> ${PROJECT_BINARY_DIR}/man
    DEPENDS tolvex_cli ${PROJECT_SOURCE_DIR}/tools/man_pages.py VERBATIM)
  add_custom_target(tolvex_man_pages ALL DEPENDS ${PROJECT_BINARY_DIR}/man/tolvex.1.gz)
  install(DIRECTORY ${PROJECT_BINARY_DIR}/man/ DESTINATION share/man/man1 FILES_MATCHING PATTERN "*.1.gz")
endif()

# The shared libraries are in the loader's path: it is told of them. The
# bytecode Python writes beside the modules goes before they do (prerm).
set(CPACK_DEBIAN_PACKAGE_CONTROL_EXTRA ${PROJECT_SOURCE_DIR}/packaging/debian/triggers
    ${PROJECT_SOURCE_DIR}/packaging/debian/prerm)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION TRUE)
include(CPack)
