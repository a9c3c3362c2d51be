# The Debian packages (cpack -G DEB, the deb preset), split as Debian splits
# such projects, so that each user pulls only what they use:
#   libtolvex0              the shared libraries under their SONAMEs
#   libtolvex-dev           headers, the .so links, pkg-config and CMake files
#   python3-tolvex          the Python package (evaluation and campaigns need
#                           numpy only; the report's matplotlib and SciPy are
#                           Recommends)
#   tolvex                  the tolvex command and its manual pages
#   tolvex-reference-archive  the reference runs (architecture-independent)
# Depends are derived, never listed by hand: the shared libraries' from
# dpkg-shlibdeps, the Python package's from its imports
# (tools/python_depends.py asks dpkg which package holds each module).
#
# Reproducible: the files carry the time of the changelog's last entry
# (SOURCE_DATE_EPOCH in the deb package preset: 2026-12-25 12:00 UTC), and
# nothing of the folders they were built in (TOLVEX_DEBIAN_PACKAGE's
# file-prefix maps, no build run path): two builds in two folders give the
# same bytes (tools/check-packages.sh compares them).
set(CPACK_GENERATOR DEB)
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_COMPONENTS_ALL libraries development python command archive)
set(CPACK_PACKAGE_NAME tolvex)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT "tolvex developers <developers@tolvex.invalid>")
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION science)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE "https://tolvex.invalid/")
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION TRUE)
set(CPACK_SOURCE_IGNORE_FILES "/build/;/\\\\.git/")
set(_tolvex_exact "(= ${PROJECT_VERSION})")
set(_tolvex_about "tolvex evaluates nineteen continuous benchmark objectives with the same
bits on every machine, runs optimiser campaigns (differential evolution,
CMA-ES, sep-CMA-ES, L-SHADE, SPSO 2011, random search or your own program),
and writes logs, records, IOHanalyzer data and an HTML report with tables
for papers.")

# (The summary is the description's first line; an empty line is a paragraph break.)
set(CPACK_DEBIAN_LIBRARIES_PACKAGE_NAME libtolvex0)
set(CPACK_DEBIAN_LIBRARIES_PACKAGE_SECTION libs)
set(CPACK_DEBIAN_LIBRARIES_PACKAGE_SHLIBDEPS ON)
# (The shlibs file: only libtolvex0 holds shared libraries under a SONAME.)
set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS ON)
set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS_POLICY ">=")
set(CPACK_DEBIAN_LIBRARIES_DESCRIPTION "bit-exact benchmark objectives F1-F19 (shared libraries)
${_tolvex_about}

This package holds the shared libraries libtolvex and libtolvex_suite.")
set(CPACK_DEBIAN_LIBRARIES_PACKAGE_CONTROL_EXTRA ${PROJECT_SOURCE_DIR}/packaging/debian/triggers)

set(CPACK_DEBIAN_DEVELOPMENT_PACKAGE_NAME libtolvex-dev)
set(CPACK_DEBIAN_DEVELOPMENT_PACKAGE_SECTION libdevel)
set(CPACK_DEBIAN_DEVELOPMENT_PACKAGE_DEPENDS "libtolvex0 ${_tolvex_exact}")
set(CPACK_DEBIAN_DEVELOPMENT_DESCRIPTION "bit-exact benchmark objectives F1-F19 (development files)
${_tolvex_about}

This package holds the C and C++ headers, the libraries' links and the
pkg-config and CMake files (pkg-config tolvex, find_package(tolvex)).")

set(CPACK_DEBIAN_PYTHON_PACKAGE_NAME python3-tolvex)
set(CPACK_DEBIAN_PYTHON_PACKAGE_SECTION python)
set(CPACK_DEBIAN_PYTHON_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PYTHON_DESCRIPTION "bit-exact benchmark objectives F1-F19 (Python 3)
${_tolvex_about}

This package holds the Python package tolvex for /usr/bin/python3: the
objectives on numpy arrays, campaigns, your own optimiser's logged runs, and
the report (with matplotlib and SciPy).")
# The bytecode Python writes beside the modules goes before they do.
set(CPACK_DEBIAN_PYTHON_PACKAGE_CONTROL_EXTRA ${PROJECT_SOURCE_DIR}/packaging/debian/prerm)

set(CPACK_DEBIAN_COMMAND_PACKAGE_NAME tolvex)
set(CPACK_DEBIAN_COMMAND_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_COMMAND_PACKAGE_DEPENDS "libtolvex0 ${_tolvex_exact}, python3-tolvex ${_tolvex_exact}")
# (Its own libraries are libtolvex0's, named above: dpkg-shlibdeps finds them
# here and derives the rest.)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS_PRIVATE_DIRS ${PROJECT_BINARY_DIR}/lib)
set(CPACK_DEBIAN_COMMAND_PACKAGE_RECOMMENDS "tolvex-reference-archive ${_tolvex_exact}")
set(CPACK_DEBIAN_COMMAND_DESCRIPTION "bit-exact benchmark objectives F1-F19 (the tolvex command)
${_tolvex_about}

This package holds the tolvex command (list, eval, optimum, run, merge,
report, reference) and its manual pages.")

set(CPACK_DEBIAN_ARCHIVE_PACKAGE_NAME tolvex-reference-archive)
set(CPACK_DEBIAN_ARCHIVE_PACKAGE_ARCHITECTURE all)
set(CPACK_DEBIAN_ARCHIVE_PACKAGE_DEPENDS "python3, python3-tolvex ${_tolvex_exact}")
set(CPACK_DEBIAN_ARCHIVE_DESCRIPTION "bit-exact benchmark objectives F1-F19 (reference runs)
${_tolvex_about}

This package holds the reference archive: the runs of the reference
optimisers, which tolvex report --reference shows beside yours and tolvex
reference verify makes again.")

find_program(TOLVEX_DPKG_QUERY dpkg-query)
if(TOLVEX_INSTALL_PYTHON AND TOLVEX_DPKG_QUERY)
  find_package(Python3 COMPONENTS Interpreter REQUIRED)
  execute_process(COMMAND ${Python3_EXECUTABLE} ${PROJECT_SOURCE_DIR}/tools/python_depends.py
                          ${PROJECT_SOURCE_DIR}/python/tolvex
    OUTPUT_VARIABLE _tolvex_python_depends OUTPUT_STRIP_TRAILING_WHITESPACE RESULT_VARIABLE _rc)
  if(NOT _rc EQUAL 0)
    message(FATAL_ERROR "the Python package's Debian dependencies could not be derived")
  endif()
  # Lines: Depends, Recommends, Suggests.
  string(REPLACE "\n" ";" _tolvex_python_depends "${_tolvex_python_depends}")
  list(GET _tolvex_python_depends 0 _depends)
  list(GET _tolvex_python_depends 1 _recommends)
  list(GET _tolvex_python_depends 2 _suggests)
  set(CPACK_DEBIAN_PYTHON_PACKAGE_DEPENDS "python3, libtolvex0 ${_tolvex_exact}, ${_depends}")
  set(CPACK_DEBIAN_PYTHON_PACKAGE_RECOMMENDS "${_recommends}")
  set(CPACK_DEBIAN_PYTHON_PACKAGE_SUGGESTS "${_suggests}, tolvex-reference-archive")
endif()

# Every package's copyright and changelog (gzip -9n: reproducible), in its
# own documentation folder, as Debian asks.
find_program(TOLVEX_GZIP gzip REQUIRED)
add_custom_command(OUTPUT ${PROJECT_BINARY_DIR}/changelog.gz
  COMMAND ${TOLVEX_GZIP} -9nc ${PROJECT_SOURCE_DIR}/packaging/debian/changelog > ${PROJECT_BINARY_DIR}/changelog.gz
  DEPENDS ${PROJECT_SOURCE_DIR}/packaging/debian/changelog VERBATIM)
add_custom_target(tolvex_debian_changelog ALL DEPENDS ${PROJECT_BINARY_DIR}/changelog.gz)
foreach(component libraries development python command archive)
  string(TOUPPER ${component} _upper)
  set(_name ${CPACK_DEBIAN_${_upper}_PACKAGE_NAME})
  install(FILES ${PROJECT_SOURCE_DIR}/packaging/debian/copyright ${PROJECT_BINARY_DIR}/changelog.gz
    DESTINATION share/doc/${_name} COMPONENT ${component})
endforeach()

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
  install(DIRECTORY ${PROJECT_BINARY_DIR}/man/ DESTINATION share/man/man1 COMPONENT command
    FILES_MATCHING PATTERN "*.1.gz")
endif()
include(CPack)
