# tolvex_extract_target_packages(<folder> <package>...): for a cross build,
# Debian's packages of the target architecture (e.g. libmpfr-dev:arm64),
# downloaded with apt-get download and unpacked with dpkg -x into <folder>,
# never installed: an arm64 C library installed beside the host's would be
# loaded, under qemu-aarch64, by the cross toolchain's own dynamic loader,
# whose version differs. Needs the architecture in apt's lists (dpkg
# --add-architecture arm64; apt-get update: tools/install-prerequisites.sh).
function(tolvex_extract_target_packages folder)
  if(EXISTS "${folder}/.complete")
    return()
  endif()
  file(REMOVE_RECURSE "${folder}")
  file(MAKE_DIRECTORY "${folder}/debs")
  execute_process(COMMAND apt-get download ${ARGN} WORKING_DIRECTORY "${folder}/debs"
    RESULT_VARIABLE rc OUTPUT_QUIET ERROR_VARIABLE err)
  if(NOT rc EQUAL 0)
    message(WARNING "apt-get download ${ARGN} failed (is the architecture in apt's lists? "
                    "tools/install-prerequisites.sh adds it): ${err}")
    return()
  endif()
  file(GLOB debs "${folder}/debs/*.deb")
  foreach(deb ${debs})
    execute_process(COMMAND dpkg -x "${deb}" "${folder}/root" RESULT_VARIABLE rc ERROR_VARIABLE err)
    if(NOT rc EQUAL 0)
      message(FATAL_ERROR "dpkg -x ${deb} failed: ${err}")
    endif()
  endforeach()
  file(WRITE "${folder}/.complete" "")
endfunction()
