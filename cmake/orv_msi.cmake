# The Windows Installer package, built with
#   cmake --build --preset windows --target msi
# into build/windows/packages/ by msitools' wixl and msibuild (Debian packages
# "wixl" and "msitools"); without them only this target fails.
configure_file(${CMAKE_SOURCE_DIR}/packaging/agent_service.conf ${ORV_PACKAGE_TEXT_DIR}/service/orvane_duvure.conf
  @ONLY NEWLINE_STYLE CRLF)
# Fixed for the life of the product: a package with this code replaces an
# older one.
set(ORV_UPGRADE_CODE 7A3A84E3-DF55-4BB7-8E72-71A3344490DD)
configure_file(${CMAKE_SOURCE_DIR}/packaging/orvane.wxs.in ${CMAKE_BINARY_DIR}/packaging/orvane.wxs @ONLY)

set(ORV_MSI ${CMAKE_BINARY_DIR}/packages/orvane-agent-${ORV_PRODUCT_VERSION}-win64.msi)
add_custom_command(OUTPUT ${ORV_MSI}
  COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/packages
  COMMAND ${CMAKE_COMMAND} -DWXS=${CMAKE_BINARY_DIR}/packaging/orvane.wxs -DMSI=${ORV_MSI} -DFILES=${CMAKE_BINARY_DIR}
    -DVERSION=${PROJECT_VERSION} -DUPGRADE_CODE=${ORV_UPGRADE_CODE}
    -P ${CMAKE_SOURCE_DIR}/cmake/orv_msi_build.cmake
  DEPENDS orvane_duvure orvane_sender orvane_get
    ${CMAKE_BINARY_DIR}/packaging/orvane.wxs
    ${ORV_PACKAGE_TEXT_DIR}/orvane_duvure.conf ${ORV_PACKAGE_TEXT_DIR}/orvane_sender.conf
    ${ORV_PACKAGE_TEXT_DIR}/service/orvane_duvure.conf
    ${CMAKE_SOURCE_DIR}/cmake/orv_msi_build.cmake
  COMMENT "Building the .msi package"
  VERBATIM)
add_custom_target(msi DEPENDS ${ORV_MSI})
