# Installs the build into a scratch prefix, then configures, builds and runs
# tests/consumer against it with find_package(tolvex).
include("${CMAKE_CURRENT_LIST_DIR}/steps.cmake")
file(REMOVE_RECURSE "${WORK}")
tolvex_step("install failed" COMMAND ${CMAKE_COMMAND} --install "${BUILD}" --prefix "${WORK}/prefix" OUTPUT_QUIET)
tolvex_step("the consumer does not configure against the installed package"
  COMMAND ${CMAKE_COMMAND} -S "${SOURCE}" -B "${WORK}/build" -DCMAKE_PREFIX_PATH=${WORK}/prefix)
tolvex_step("the consumer does not build" COMMAND ${CMAKE_COMMAND} --build "${WORK}/build")
tolvex_step("the consumer does not run correctly" COMMAND "${WORK}/build/consumer")
file(GLOB_RECURSE pc_files "${WORK}/prefix/*/tolvex.pc")
if(NOT pc_files)
  message(FATAL_ERROR "no pkg-config file installed")
endif()
list(GET pc_files 0 pc_file)
get_filename_component(pc_dir "${pc_file}" DIRECTORY)

# The installed tool runs from the prefix (it finds its libraries by RUNPATH).
if(EXISTS "${WORK}/prefix/bin/tolvex")
  execute_process(COMMAND "${WORK}/prefix/bin/tolvex" --version RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
  if(NOT rc EQUAL 0 OR NOT out MATCHES "^tolvex ")
    message(FATAL_ERROR "the installed tolvex does not run: ${out}${err}")
  endif()
endif()

# pkg-config, pointed at the prefix, gives flags that build and run a program.
find_program(PKG_CONFIG pkg-config REQUIRED)
execute_process(COMMAND ${CMAKE_COMMAND} -E env "PKG_CONFIG_PATH=${pc_dir}" ${PKG_CONFIG} --cflags --libs tolvex
  RESULT_VARIABLE rc OUTPUT_VARIABLE flags OUTPUT_STRIP_TRAILING_WHITESPACE)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "pkg-config does not know tolvex")
endif()
separate_arguments(flags UNIX_COMMAND "${flags}")
foreach(flag IN LISTS flags)
  if(flag MATCHES "^-([IL])(.*)$")
    set(kind "${CMAKE_MATCH_1}")
    get_filename_component(dir "${CMAKE_MATCH_2}" REALPATH)
    if(NOT IS_DIRECTORY "${dir}")
      message(FATAL_ERROR "pkg-config gives ${flag}, which is not a directory of the prefix ${WORK}/prefix")
    endif()
    if(kind STREQUAL "L")
      set(libdir "${dir}")
    endif()
  endif()
endforeach()
tolvex_step("the consumer does not build with pkg-config's flags"
  COMMAND cc "${SOURCE}/consumer.c" ${flags} -lm "-Wl,-rpath,${libdir}" -o "${WORK}/pkg_consumer")
tolvex_step("the consumer built with pkg-config's flags does not run correctly" COMMAND "${WORK}/pkg_consumer")
