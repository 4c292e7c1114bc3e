# Installing the application like a desktop application: on Linux the executable, icon, desktop
# entry, AppStream metadata and manual page in their standard places, packaged as a .deb by
# CPack (`make package`); on macOS an application bundle (docs/building-macos.md). What is
# installed is the published executable (src/app/CMakeLists.txt).
set(VORPIN_APP_ID com.vorpin.dabber)
set(packaging ${CMAKE_SOURCE_DIR}/packaging)

if(APPLE)
  set_target_properties(${VORPIN_PUBLISHED_APP} PROPERTIES
    MACOSX_BUNDLE TRUE
    OUTPUT_NAME ${VORPIN_EXECUTABLE}
    MACOSX_BUNDLE_INFO_PLIST ${packaging}/macos/Info.plist.in
    MACOSX_BUNDLE_GUI_IDENTIFIER ${VORPIN_BUNDLE_ID}
    MACOSX_BUNDLE_BUNDLE_NAME "Vorpin Switch Controller"
    MACOSX_BUNDLE_SHORT_VERSION_STRING ${PROJECT_VERSION}
    MACOSX_BUNDLE_BUNDLE_VERSION ${PROJECT_VERSION}
    MACOSX_BUNDLE_ICON_FILE vorpin.icns)
  target_sources(${VORPIN_PUBLISHED_APP} PRIVATE ${packaging}/macos/vorpin.icns)
  set_source_files_properties(${packaging}/macos/vorpin.icns PROPERTIES MACOSX_PACKAGE_LOCATION Resources)
  install(TARGETS ${VORPIN_PUBLISHED_APP} BUNDLE DESTINATION .)
  return()
endif()

include(GNUInstallDirs)
install(TARGETS ${VORPIN_PUBLISHED_APP} RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(FILES ${packaging}/linux/${VORPIN_APP_ID}.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES ${packaging}/linux/${VORPIN_APP_ID}.metainfo.xml DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
install(FILES ${packaging}/icons/${VORPIN_APP_ID}.svg DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps)
foreach(size IN ITEMS 16 24 32 48 64 128 256 512)
  install(FILES ${packaging}/icons/png/${size}.png
    DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps RENAME ${VORPIN_APP_ID}.png)
endforeach()

# The manual page carries the project's version; Debian wants it compressed, reproducibly.
set(man_page ${CMAKE_BINARY_DIR}/vorpin-controller.1)
configure_file(${packaging}/linux/vorpin-controller.1.in ${man_page} @ONLY)
add_custom_command(OUTPUT ${man_page}.gz
  COMMAND gzip -9nc ${man_page} > ${man_page}.gz
  DEPENDS ${man_page}
  VERBATIM)
add_custom_target(manual-page ALL DEPENDS ${man_page}.gz)
install(FILES ${man_page}.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)

# `make package` builds just what is installed (scripts/package.sh), not every target of the tree.
set(CMAKE_SKIP_INSTALL_ALL_DEPENDENCY ON)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME vorpin-controller)
set(CPACK_PACKAGE_VENDOR Vorpin)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Watch and drive a Switch 2 or Switch Go e-rig over Bluetooth")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_PACKAGE_DIRECTORY ${CMAKE_BINARY_DIR}/package)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "Vorpin <support@vorpin.example>")
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION
  "Vorpin Switch Controller connects over Bluetooth Low Energy to a Switch 2 or Switch Go\n\
e-rig, shows its live state and drives it: target temperature, heat profiles, custom heat\n\
curves, lights and device settings. Scripts on the same computer can use its local control API.")
# Library dependencies come from the linked libraries (dpkg-shlibdeps). What is only talked to at
# run time is recommended: the Bluetooth daemon, a Secret Service for the credential store, and
# xdg-open for links.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "bluez, gnome-keyring, xdg-utils")
# Symbols go to a separate -dbgsym package; the installed executable is stripped.
set(CPACK_DEBIAN_DEBUGINFO_PACKAGE ON)
include(CPack)
