# The macOS bundle's Info.plist as CMake fills it for the application target (MACOSX_BUNDLE):
# the identifier names the data folders and the executable name is what launchers run. Only a
# macOS build makes the bundle itself; this fills the same template with this build's values.
#   cmake -DTEMPLATE=... -DBUNDLE_ID=... -DEXECUTABLE=... -DOUT=... -P macos-bundle.cmake
set(MACOSX_BUNDLE_GUI_IDENTIFIER "${BUNDLE_ID}")
set(MACOSX_BUNDLE_EXECUTABLE_NAME "${EXECUTABLE}")
configure_file(${TEMPLATE} ${OUT})
file(READ ${OUT} plist)
foreach(pair "CFBundleIdentifier=com.vorpin.dabber.desktop" "CFBundleExecutable=vorpin-controller")
  string(REPLACE "=" ";" parts ${pair})
  list(GET parts 0 key)
  list(GET parts 1 value)
  string(REGEX MATCH "<key>${key}</key>[ \t\r\n]*<string>([^<]*)</string>" found "${plist}")
  if(NOT CMAKE_MATCH_1 STREQUAL value)
    message(FATAL_ERROR "${key} is \"${CMAKE_MATCH_1}\", expected \"${value}\"")
  endif()
endforeach()
