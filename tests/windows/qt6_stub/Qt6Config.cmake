# A stand-in for Qt 6 for Windows, which cannot be had here: its targets with
# no libraries behind them, and the commands our CMake files call, so that a
# cross configure reads the install and packaging rules and generates them.
# Nothing built against it links. qt_generate_deploy_app_script writes a
# script that only says how it was asked, for the test to read.
set(Qt6_VERSION 6.8.0)
set(Qt6_VERSION_MAJOR 6)
foreach(component ${Qt6_FIND_COMPONENTS})
  if(NOT TARGET Qt6::${component})
    add_library(Qt6::${component} INTERFACE IMPORTED)
    set_target_properties(Qt6::${component} PROPERTIES INTERFACE_QT_MAJOR_VERSION 6)
  endif()
  set(Qt6${component}_FOUND TRUE)
  set(Qt6_${component}_FOUND TRUE)
  set(Qt6${component}_VERSION ${Qt6_VERSION})
  set(Qt6${component}_VERSION_MAJOR 6)
  set(Qt6${component}_VERSION_MINOR 8)
endforeach()
set_property(TARGET Qt6::Core APPEND PROPERTY COMPATIBLE_INTERFACE_STRING QT_MAJOR_VERSION)
foreach(tool moc rcc uic)
  if(NOT TARGET Qt6::${tool})
    add_executable(Qt6::${tool} IMPORTED)
    set_target_properties(Qt6::${tool} PROPERTIES IMPORTED_LOCATION ${CMAKE_CURRENT_LIST_DIR}/${tool})
  endif()
endforeach()
set(Qt6_FOUND TRUE)

function(qt_add_resources)
endfunction()

function(qt_generate_deploy_app_script)
  cmake_parse_arguments(PARSE_ARGV 0 arg "NO_UNSUPPORTED_PLATFORM_ERROR;NO_TRANSLATIONS;NO_COMPILER_RUNTIME"
    "TARGET;OUTPUT_SCRIPT" "DEPLOY_TOOL_OPTIONS")
  set(script ${CMAKE_BINARY_DIR}/.qt/deploy_${arg_TARGET}.cmake)
  file(WRITE ${script} "# qt_generate_deploy_app_script stand-in: TARGET ${arg_TARGET} DEPLOY_TOOL_OPTIONS ${arg_DEPLOY_TOOL_OPTIONS}\n")
  set(${arg_OUTPUT_SCRIPT} ${script} PARENT_SCOPE)
endfunction()
