# The Windows Installer package, built with
#   cmake --build --preset windows --target msi
# into build/windows/packages/ by msitools' wixl and msibuild (Debian packages
# "wixl" and "msitools"); without them only this target fails.
configure_file(${CMAKE_SOURCE_DIR}/packaging/agent_service.conf ${ORV_PACKAGE_TEXT_DIR}/service/orvane_duvure.conf
  @ONLY NEWLINE_STYLE CRLF)

# The public properties that an administrator sets on the msiexec command
# line: the configuration's parameters (the table in
# src/orvane_setup/config_edit.cpp), the key as a value, the firewall rule
# and the installation folder, as the package's SecureCustomProperties list.
set(ORV_MSI_PUBLIC_PROPERTIES
  SERVER SERVERACTIVE HOSTNAME HOSTNAMEITEM HOSTMETADATA HOSTMETADATAITEM LISTENPORT LISTENIP STARTAGENTS
  TIMEOUT ENABLEREMOTECOMMANDS LOGTYPE LOGFILE DEBUGLEVEL INCLUDE TLSCONNECT TLSACCEPT TLSPSKIDENTITY
  TLSPSKFILE TLSCAFILE TLSCRLFILE TLSCERTFILE TLSKEYFILE TLSSERVERCERTISSUER TLSSERVERCERTSUBJECT
  TLSPSKVALUE FIREWALL INSTALLFOLDER)

# Fixed for the life of the product: a package with this code replaces an
# older one.
set(ORV_UPGRADE_CODE 7A3A84E3-DF55-4BB7-8E72-71A3344490DD)

# The package's Binary table holds the installer's DLL and a copy of the
# agent that checks a configuration before anything is installed. Windows
# Installer stores those streams uncompressed, so they go in without their
# debug information.
set(ORV_MSI_BINARY_DIR ${CMAKE_BINARY_DIR}/msi-binary)
orv_sign_command(sign_binaries ${ORV_MSI_BINARY_DIR}/orvane_setup.dll ${ORV_MSI_BINARY_DIR}/orvane_duvure.exe)
add_custom_command(OUTPUT ${ORV_MSI_BINARY_DIR}/orvane_setup.dll ${ORV_MSI_BINARY_DIR}/orvane_duvure.exe
  COMMAND ${CMAKE_COMMAND} -E make_directory ${ORV_MSI_BINARY_DIR}
  COMMAND ${CMAKE_STRIP} --strip-debug -o ${ORV_MSI_BINARY_DIR}/orvane_setup.dll $<TARGET_FILE:orvane_setup>
  COMMAND ${CMAKE_STRIP} --strip-debug -o ${ORV_MSI_BINARY_DIR}/orvane_duvure.exe $<TARGET_FILE:orvane_duvure>
  ${sign_binaries}
  DEPENDS orvane_setup orvane_duvure
  COMMENT "Stripping the installer's DLL and checking agent"
  VERBATIM)

# orv_msi_package(<target> VERSION <major.minor.patch.release> OUTPUT <file>)
# A target that builds the package of the given version from this build's
# programs (the tests also build one of a later version, to upgrade to).
function(orv_msi_package target)
  cmake_parse_arguments(A "" "VERSION;OUTPUT" "" ${ARGN})
  # The template's names, for this package only.
  set(PROJECT_VERSION ${A_VERSION})
  string(REGEX REPLACE "^([0-9]+\\.[0-9]+\\.[0-9]+)\\.([0-9]+)$" "\\1-\\2" ORV_PRODUCT_VERSION ${A_VERSION})
  set(wxs ${CMAKE_BINARY_DIR}/packaging/${target}.wxs)
  configure_file(${CMAKE_SOURCE_DIR}/packaging/orvane.wxs.in ${wxs} @ONLY)

  get_filename_component(dir ${A_OUTPUT} DIRECTORY)
  orv_sign_command(sign_package ${A_OUTPUT})
  add_custom_command(OUTPUT ${A_OUTPUT}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${dir}
    COMMAND ${CMAKE_COMMAND} -DWXS=${wxs} -DMSI=${A_OUTPUT} -DFILES=${CMAKE_BINARY_DIR}
      -DVERSION=${A_VERSION} -DUPGRADE_CODE=${ORV_UPGRADE_CODE}
      "-DPUBLIC_PROPERTIES=${ORV_MSI_PUBLIC_PROPERTIES}"
      -P ${CMAKE_SOURCE_DIR}/cmake/orv_msi_build.cmake
    ${sign_package}
    DEPENDS orvane_duvure orvane_sender orvane_get ${wxs}
      ${ORV_MSI_BINARY_DIR}/orvane_setup.dll ${ORV_MSI_BINARY_DIR}/orvane_duvure.exe
      ${ORV_PACKAGE_TEXT_DIR}/orvane_duvure.conf ${ORV_PACKAGE_TEXT_DIR}/orvane_sender.conf
      ${ORV_PACKAGE_TEXT_DIR}/service/orvane_duvure.conf
      ${CMAKE_SOURCE_DIR}/cmake/orv_msi_build.cmake
    COMMENT "Building the .msi package ${A_VERSION}"
    VERBATIM)
  add_custom_target(${target} DEPENDS ${A_OUTPUT})
endfunction()

set(ORV_MSI ${CMAKE_BINARY_DIR}/packages/orvane-agent-${ORV_PRODUCT_VERSION}-win64.msi)
orv_msi_package(msi VERSION ${PROJECT_VERSION} OUTPUT ${ORV_MSI})
