# The window's Windows resources (cmake/sender.rc.in): the icon, the
# manifest (cmake/sender.manifest.in) and the version, for any target that
# is to carry them (the window, and the test that reads them back).
set(SENDER_ICON ${PROJECT_SOURCE_DIR}/data/sender.ico)  # made from sender.svg by scripts/make-icon
set(SENDER_MANIFEST ${PROJECT_BINARY_DIR}/windows/sender.manifest)
configure_file(${PROJECT_SOURCE_DIR}/cmake/sender.manifest.in ${SENDER_MANIFEST} @ONLY)
configure_file(${PROJECT_SOURCE_DIR}/cmake/sender.rc.in ${PROJECT_BINARY_DIR}/windows/sender.rc @ONLY)

function(sender_windows_resources target)
  target_sources(${target} PRIVATE ${PROJECT_BINARY_DIR}/windows/sender.rc)
  # Source properties hold in the folder that sets them: the target's.
  set_source_files_properties(${PROJECT_BINARY_DIR}/windows/sender.rc PROPERTIES
    OBJECT_DEPENDS "${SENDER_ICON};${SENDER_MANIFEST}")
  if(MSVC)
    target_link_options(${target} PRIVATE /MANIFEST:NO)  # ours is in the resources
  endif()
endfunction()
