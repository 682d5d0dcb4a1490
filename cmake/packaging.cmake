# The Debian package: `cpack -G DEB` in the build folder, from what
# `cmake --install` puts under the prefix, with the copyright and changelog
# that Debian asks of every package besides. On Windows a ZIP (below).
set(CPACK_PACKAGE_NAME sender)
set(CPACK_PACKAGE_VENDOR "Sender")
set(CPACK_PACKAGE_CONTACT "Sender maintainers <sender@example.org>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "${PROJECT_DESCRIPTION}")
string(CONCAT CPACK_PACKAGE_DESCRIPTION
  "Sender sends one file to a device on a serial line in a device-paced block\n"
  "protocol: a 4-byte size header, then 16-byte blocks of 14 data bytes, a\n"
  "checksum and a sequence byte; the device answers 'N' for the next block\n"
  "and 'R' for a repeat.\n"
  "\n"
  "The package holds the window (Sender), sender-cli for shells and scripts,\n"
  "and sender-device, a simulated device on a pseudo-terminal.")
set(CPACK_RESOURCE_FILE_LICENSE ${PROJECT_SOURCE_DIR}/LICENSE)
set(CPACK_PACKAGE_INSTALL_DIRECTORY sender)
set(CPACK_STRIP_FILES ON)

# On Windows: a ZIP to unpack anywhere (`cpack -G ZIP`), and an installer
# where NSIS's makensis is at hand, with a Start menu entry for the window.
if(WIN32)
  set(CPACK_PACKAGE_INSTALL_DIRECTORY Sender)
  set(CPACK_GENERATOR ZIP)
  find_program(SENDER_MAKENSIS makensis)
  if(SENDER_MAKENSIS)
    list(APPEND CPACK_GENERATOR NSIS)
  endif()
  set(CPACK_PACKAGE_EXECUTABLES Sender Sender)
  set(CPACK_NSIS_MUI_ICON ${PROJECT_SOURCE_DIR}/data/sender.ico)
  set(CPACK_NSIS_MUI_UNIICON ${PROJECT_SOURCE_DIR}/data/sender.ico)
  set(CPACK_NSIS_INSTALLED_ICON_NAME bin\\Sender.exe)
  set(CPACK_NSIS_DISPLAY_NAME Sender)
  set(CPACK_NSIS_PACKAGE_NAME Sender)
  include(CPack)
  return()
endif()

set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_GENERATOR DEB)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION comm)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# Qt draws the SVG icon in the window through a plugin that no library
# links to, so dpkg-shlibdeps cannot find it. Without it the window works
# and has no icon: recommended (apt installs it), so that a bare dpkg -i on
# a machine with Qt still leaves a working program.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "libqt6svg6")
set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS OFF)

# Debian's own files go in a component of their own, which the package
# takes and a plain `cmake --install` leaves out.
set(debian_dir ${CMAKE_BINARY_DIR}/debian)
configure_file(${PROJECT_SOURCE_DIR}/cmake/copyright.in ${debian_dir}/copyright @ONLY)
configure_file(${PROJECT_SOURCE_DIR}/cmake/changelog.in ${debian_dir}/changelog @ONLY)
add_custom_command(OUTPUT ${debian_dir}/changelog.gz
  COMMAND gzip -9nkf ${debian_dir}/changelog
  DEPENDS ${debian_dir}/changelog VERBATIM)
add_custom_target(debian_changelog ALL DEPENDS ${debian_dir}/changelog.gz)
install(FILES ${debian_dir}/copyright ${debian_dir}/changelog.gz
  DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/doc/${CPACK_PACKAGE_NAME} COMPONENT debian EXCLUDE_FROM_ALL)
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_COMPONENTS_GROUPING ALL_COMPONENTS_IN_ONE)
set(CPACK_COMPONENTS_ALL Unspecified debian)
set(CPACK_DEBIAN_ENABLE_COMPONENT_DEPENDS OFF)

include(CPack)
