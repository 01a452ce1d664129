# The drive of the drive-root Include test: Q: of the build's Wine prefix,
# a link in its dosdevices folder to an empty folder of the build, so that
# the drive's root lists only what the test puts there. Wine's own C:\ lists
# other entries first and would hide a listing that passes over the first.
#
#   cmake -DACTION=setup|cleanup -DPREFIX=<wine prefix> -DDIR=<folder>
#         -DEMULATOR=<wine-run> -P drive_root_fixture.cmake
set(link ${PREFIX}/dosdevices/q:)

file(REMOVE ${link})
file(REMOVE_RECURSE ${DIR})

if(ACTION STREQUAL "setup")
  # A prefix is made on its first start, and only a new dosdevices folder
  # gets its c: and z: drives: start it before adding a drive.
  if(NOT EXISTS ${PREFIX}/dosdevices/c:)
    execute_process(COMMAND ${EMULATOR} cmd.exe /c exit RESULT_VARIABLE status)
    if(NOT EXISTS ${PREFIX}/dosdevices/c:)
      message(FATAL_ERROR "the Wine prefix ${PREFIX} did not start (${status})")
    endif()
  endif()
  file(MAKE_DIRECTORY ${DIR})
  file(CREATE_LINK ${DIR} ${link} SYMBOLIC RESULT status)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "cannot link ${link} to ${DIR}: ${status}")
  endif()
elseif(NOT ACTION STREQUAL "cleanup")
  message(FATAL_ERROR "ACTION must be setup or cleanup")
endif()
