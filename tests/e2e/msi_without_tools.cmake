# The .msi build script run where msitools are missing: it fails, writes no
# package, and names the Debian package to install.
#
#   -DBUILD_SCRIPT=<cmake/orv_msi_build.cmake>
#   -DWORK_DIR=<scratch folder of this test>
#
# Each case runs the script with a PATH of one folder holding only the tools
# the case has (empty scripts: the script must stop before running them).

file(REMOVE_RECURSE "${WORK_DIR}")

# <tools present>  <package the message must name>
set(cases "none:wixl" "wixl:msitools")
set(failures "")
foreach(case IN LISTS cases)
  string(REPLACE ":" ";" fields "${case}")
  list(GET fields 0 present)
  list(GET fields 1 package)
  set(dir "${WORK_DIR}/${present}")
  file(MAKE_DIRECTORY "${dir}/bin")
  if(NOT present STREQUAL "none")
    file(WRITE "${dir}/${present}" "#!/bin/sh\nexit 0\n")
    file(COPY "${dir}/${present}" DESTINATION "${dir}/bin"
      FILE_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE)
  endif()
  execute_process(
    COMMAND ${CMAKE_COMMAND} -E env "PATH=${dir}/bin" ${CMAKE_COMMAND}
      -DWXS=${dir}/orvane.wxs -DMSI=${dir}/orvane.msi -DFILES=${dir} -DVERSION=1.2.3.4
      -DUPGRADE_CODE=00000000-0000-0000-0000-000000000000 -P "${BUILD_SCRIPT}"
    RESULT_VARIABLE status
    OUTPUT_VARIABLE output
    ERROR_VARIABLE output
    TIMEOUT 60)
  set(expected "install the Debian package \"${package}\" (apt-get install ${package})")
  string(FIND "${output}" "${expected}" at)
  if(status EQUAL 0 OR at EQUAL -1 OR EXISTS "${dir}/orvane.msi")
    string(APPEND failures "with ${present}: status ${status}, expected a failure saying '${expected}':\n${output}\n")
  endif()
endforeach()

if(failures)
  message(FATAL_ERROR "${failures}")
endif()
