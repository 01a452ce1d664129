# Builds the .msi from the configured .wxs (cmake -P script mode).
#
#   -DWXS=<file>   the .wxs that CMake configured from packaging/orvane.wxs.in
#   -DMSI=<file>   the package to write
#   -DVERSION=<a.b.c.d>      the package's version
#   -DUPGRADE_CODE=<guid>    the package's upgrade code
#   -DFILES=<dir>  the folder the .wxs names its files relative to (wixl
#                  takes no absolute source paths)
#
# wixl writes the tables; msibuild then sets what wixl cannot express: the
# service configuration component's attributes, the removal of the event-log
# source key on uninstall, and the upgrade of a package with the same version.

foreach(var WXS MSI FILES VERSION UPGRADE_CODE)
  if(NOT ${var})
    message(FATAL_ERROR "orv_msi_build.cmake needs -D${var}=<file>")
  endif()
endforeach()

# orv_msi_tool(<variable> <program> <Debian package>)
function(orv_msi_tool var program package)
  find_program(${var} ${program} NO_CACHE)
  if(NOT ${var})
    # The indented line is printed as it is, unwrapped.
    message(FATAL_ERROR "cannot build the .msi: \"${program}\" was not found.\n"
      "  install the Debian package \"${package}\" (apt-get install ${package})")
  endif()
  set(${var} ${${var}} PARENT_SCOPE)
endfunction()

orv_msi_tool(wixl wixl wixl)
orv_msi_tool(msibuild msibuild msitools)

set(partial "${MSI}.partial")
file(REMOVE "${partial}")

# wixl only warns about an attribute it does not know and leaves it out of
# the package: treat that as the error it is.
execute_process(COMMAND ${wixl} --arch x64 -o "${partial}" "${WXS}"
  WORKING_DIRECTORY "${FILES}" RESULT_VARIABLE status ERROR_VARIABLE errors)
if(NOT status EQUAL 0 OR errors MATCHES "has no property|[Ww]arning")
  file(REMOVE "${partial}")
  message(FATAL_ERROR "wixl failed on ${WXS}:\n${errors}")
endif()

# Component attributes: 64-bit (256), permanent (16), never overwrite (128).
set(config_attributes 400)
# Upgrade attributes (part of the row's key, so the row is written again):
# migrate feature states (1), maximum version included
# (512): the package release is the fourth version field, which Windows
# Installer does not compare, so a package with the same first three fields
# replaces the installed one instead of going in beside it.
set(upgrade_attributes 513)
set(source_key "SYSTEM\\CurrentControlSet\\Services\\EventLog\\System\\Orvane Agent")

execute_process(COMMAND ${msibuild} "${partial}"
  -q "UPDATE `Component` SET `Attributes` = ${config_attributes} WHERE `Component` = 'AgentConfig'"
  -q "DELETE FROM `Upgrade` WHERE `ActionProperty` = 'WIX_UPGRADE_DETECTED'"
  -q "INSERT INTO `Upgrade` (`UpgradeCode`, `VersionMax`, `Attributes`, `ActionProperty`) VALUES ('{${UPGRADE_CODE}}', '${VERSION}', ${upgrade_attributes}, 'WIX_UPGRADE_DETECTED')"
  -q "INSERT INTO `Registry` (`Registry`, `Root`, `Key`, `Name`, `Component_`) VALUES ('EventSourceKey', 2, '${source_key}', '-', 'AgentProgram')"
  RESULT_VARIABLE status ERROR_VARIABLE errors)
if(NOT status EQUAL 0 OR errors)
  file(REMOVE "${partial}")
  message(FATAL_ERROR "msibuild failed on ${partial}:\n${errors}")
endif()

file(RENAME "${partial}" "${MSI}")
