# The Windows zip package: the three programs, the example configuration files
# and the installation notes, built with
#   cmake --build --preset windows --target package
# CPack's ZIP generator writes the archive itself, so nothing beyond CMake is
# needed. Text files get Windows line ends.
set(ORV_PACKAGE_TEXT_DIR ${CMAKE_BINARY_DIR}/package-text)
foreach(text conf/orvane_duvure.conf conf/orvane_sender.conf packaging/INSTALL.txt)
  get_filename_component(name ${text} NAME)
  configure_file(${CMAKE_SOURCE_DIR}/${text} ${ORV_PACKAGE_TEXT_DIR}/${name} @ONLY NEWLINE_STYLE CRLF)
endforeach()

install(TARGETS orvane_duvure orvane_sender orvane_get RUNTIME DESTINATION bin COMPONENT programs)
# The agent's symbol file, for the frames of its crash report.
install(FILES $<TARGET_FILE_DIR:orvane_duvure>/orvane_duvure.debug DESTINATION bin COMPONENT programs)
install(FILES ${ORV_PACKAGE_TEXT_DIR}/orvane_duvure.conf ${ORV_PACKAGE_TEXT_DIR}/orvane_sender.conf
  DESTINATION conf COMPONENT programs)
install(FILES ${ORV_PACKAGE_TEXT_DIR}/INSTALL.txt DESTINATION . COMPONENT programs)

set(CPACK_PACKAGE_NAME orvane-agent)
set(CPACK_PACKAGE_VENDOR Talmera)
set(CPACK_PACKAGE_VERSION ${ORV_PRODUCT_VERSION})
set(CPACK_SYSTEM_NAME win64)
set(CPACK_GENERATOR ZIP)
set(CPACK_SOURCE_GENERATOR "")
set(CPACK_INCLUDE_TOPLEVEL_DIRECTORY ON)
set(CPACK_PACKAGE_DIRECTORY ${CMAKE_BINARY_DIR}/packages)
set(CPACK_ARCHIVE_COMPONENT_INSTALL OFF)
include(CPack)
include(orv_msi)
