# Builds the .msi from the configured .wxs (cmake -P script mode).
#
#   -DWXS=<file>   the .wxs that CMake configured from packaging/orvane.wxs.in
#   -DMSI=<file>   the package to write
#   -DVERSION=<a.b.c.d>      the package's version
#   -DUPGRADE_CODE=<guid>    the package's upgrade code
#   -DPUBLIC_PROPERTIES=<list>  the properties an administrator may set
#   -DFILES=<dir>  the folder the .wxs names its files relative to (wixl
#                  takes no absolute source paths)
#
# wixl writes the tables; msibuild then sets what wixl cannot express: the
# service configuration component's attributes, the removal of the event-log
# source key on uninstall, the upgrade of a package with the same version, and
# the service's recovery and delayed start (Windows Installer 5.0's service
# configuration tables).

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
orv_msi_tool(msiinfo msiinfo msitools)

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

# wixl writes SecureCustomProperties for its upgrade properties; the public
# properties join them.
execute_process(COMMAND ${msiinfo} export "${partial}" Property OUTPUT_VARIABLE properties RESULT_VARIABLE status)
if(NOT status EQUAL 0 OR NOT properties MATCHES "\nSecureCustomProperties\t([^\r\n]*)")
  file(REMOVE "${partial}")
  message(FATAL_ERROR "cannot read SecureCustomProperties of ${partial}")
endif()
set(secure_properties "${CMAKE_MATCH_1};${PUBLIC_PROPERTIES}")

# The installer's steps (wixl writes neither their types nor their places):
# the preparation is immediate (1: a DLL in the Binary table) and comes
# right after the costs are known, before anything is installed or the older
# version removed; the configuration is written as SYSTEM in the script
# (1 + 1024 deferred + 2048 not impersonated + 8192 its data kept out of
# the log) once the files are in place and before the service is installed
# and started, and the property that carried its data is dropped right after
# it is scheduled; the firewall rule goes before the files do, and its failure
# does not stop a removal (+ 64).
set(prepare_type 1)
set(apply_type 11265)
set(remove_firewall_type 3137)

# Component attributes: 64-bit (256), permanent (16), never overwrite (128).
set(config_attributes 400)
# Upgrade attributes (part of the row's key, so the row is written again):
# migrate feature states (1), maximum version included
# (512): the package release is the fourth version field, which Windows
# Installer does not compare, so a package with the same first three fields
# replaces the installed one instead of going in beside it.
set(upgrade_attributes 513)
set(source_key "SYSTEM\\CurrentControlSet\\Services\\EventLog\\System\\Orvane Agent")

# The service starts delayed-automatic (configuration type 3, argument 1), so
# that a slow boot does not time its start out, and after a failure the
# service manager starts it again after 60 s, three times, counting failures
# afresh after a day (actions 1 = SC_ACTION_RESTART). Both at installation
# (event 1) and reinstallation (4).
set(service_events 5)
set(service_config_table "CREATE TABLE `MsiServiceConfig` (`MsiServiceConfig` CHAR(72) NOT NULL, `Name` CHAR(255) NOT NULL, `Event` SHORT NOT NULL, `ConfigType` LONG NOT NULL, `Argument` CHAR(0), `Component_` CHAR(72) NOT NULL PRIMARY KEY `MsiServiceConfig`)")
set(failure_actions_table "CREATE TABLE `MsiServiceConfigFailureActions` (`MsiServiceConfigFailureActions` CHAR(72) NOT NULL, `Name` CHAR(255) NOT NULL, `Event` SHORT NOT NULL, `ResetPeriod` LONG, `RebootMessage` CHAR(255), `Command` CHAR(255), `Actions` CHAR(255), `DelayActions` CHAR(255), `Component_` CHAR(72) NOT NULL PRIMARY KEY `MsiServiceConfigFailureActions`)")

execute_process(COMMAND ${msibuild} "${partial}"
  -q "UPDATE `Property` SET `Value` = '${secure_properties}' WHERE `Property` = 'SecureCustomProperties'"
  -q "UPDATE `CustomAction` SET `Type` = ${prepare_type} WHERE `Action` = 'OrvPrepareConfig'"
  -q "UPDATE `CustomAction` SET `Type` = ${apply_type} WHERE `Action` = 'OrvApplyConfig'"
  -q "UPDATE `CustomAction` SET `Type` = ${prepare_type} WHERE `Action` = 'OrvForgetConfig'"
  -q "UPDATE `CustomAction` SET `Type` = ${remove_firewall_type} WHERE `Action` = 'OrvRemoveFirewall'"
  -q "UPDATE `InstallExecuteSequence` SET `Sequence` = 1010 WHERE `Action` = 'OrvPrepareConfig'"
  -q "UPDATE `InstallExecuteSequence` SET `Sequence` = 4001 WHERE `Action` = 'OrvApplyConfig'"
  -q "UPDATE `InstallExecuteSequence` SET `Sequence` = 4002 WHERE `Action` = 'OrvForgetConfig'"
  -q "UPDATE `InstallExecuteSequence` SET `Sequence` = 3490 WHERE `Action` = 'OrvRemoveFirewall'"
  -q "${service_config_table}"
  -q "INSERT INTO `MsiServiceConfig` (`MsiServiceConfig`, `Name`, `Event`, `ConfigType`, `Argument`, `Component_`) VALUES ('AgentDelayedStart', 'Orvane Agent', ${service_events}, 3, '1', 'AgentProgram')"
  -q "${failure_actions_table}"
  -q "INSERT INTO `MsiServiceConfigFailureActions` (`MsiServiceConfigFailureActions`, `Name`, `Event`, `ResetPeriod`, `Actions`, `DelayActions`, `Component_`) VALUES ('AgentRecovery', 'Orvane Agent', ${service_events}, 86400, '1[~]1[~]1', '60000[~]60000[~]60000', 'AgentProgram')"
  -q "INSERT INTO `InstallExecuteSequence` (`Action`, `Sequence`) VALUES ('MsiConfigureServices', 5850)"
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
