# Installs the application the way a Linux desktop expects it: the executable in bin/, its
# resources in lib/quorix-desktop/ (found from the executable's own location), and the desktop
# entry, icons and AppStream metainfo in share/. `cpack -G DEB` makes a Debian package of the same.
include(GNUInstallDirs)
set(QUORIX_APP_ID com.quorix.desktop)
set(QUORIX_INSTALL_RESOURCE_DIR lib/quorix-desktop)

if(TARGET quorix-desktop)
  install(TARGETS quorix-desktop RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
endif()

# The local server: its own files from the resource folder, and its npm packages without what
# only their build needs (sources, object files, the bundled SQLite sources).
install(DIRECTORY ${QUORIX_RESOURCE_DIR}/server/ DESTINATION ${QUORIX_INSTALL_RESOURCE_DIR}/server
        PATTERN node_modules EXCLUDE)
install(DIRECTORY ${PROJECT_SOURCE_DIR}/server/node_modules/
        DESTINATION ${QUORIX_INSTALL_RESOURCE_DIR}/server/node_modules
        PATTERN better-sqlite3/deps EXCLUDE
        PATTERN better-sqlite3/src EXCLUDE
        PATTERN obj EXCLUDE
        PATTERN obj.target EXCLUDE
        PATTERN "*.a" EXCLUDE
        PATTERN test_extension.node EXCLUDE
        PATTERN .quorix-lock.sha256 EXCLUDE)

# The database addon built for other Node.js releases (scripts/build-node-addon.sh), when the
# package build made one.
install(DIRECTORY ${PROJECT_BINARY_DIR}/native/ DESTINATION ${QUORIX_INSTALL_RESOURCE_DIR}/server/native
        OPTIONAL)

# ffmpeg is the system's: the resource folder holds a link to it, as in the build tree.
install(CODE "
  set(link \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${QUORIX_INSTALL_RESOURCE_DIR}/ffmpeg/ffmpeg\")
  file(MAKE_DIRECTORY \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${QUORIX_INSTALL_RESOURCE_DIR}/ffmpeg\")
  file(REMOVE \"\${link}\")
  file(CREATE_LINK ${QUORIX_SYSTEM_FFMPEG} \"\${link}\" SYMBOLIC)
  message(STATUS \"Installing: \${link} -> ${QUORIX_SYSTEM_FFMPEG}\")")

# Desktop entry, metainfo and the icon at the sizes of the icon theme.
install(FILES ${PROJECT_SOURCE_DIR}/packaging/${QUORIX_APP_ID}.desktop
        DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
configure_file(${PROJECT_SOURCE_DIR}/packaging/${QUORIX_APP_ID}.metainfo.xml.in
               ${PROJECT_BINARY_DIR}/packaging/${QUORIX_APP_ID}.metainfo.xml @ONLY)
install(FILES ${PROJECT_BINARY_DIR}/packaging/${QUORIX_APP_ID}.metainfo.xml
        DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
set(icon_outputs)
foreach(size 16 32 48 64 128 256 512)
  set(png ${PROJECT_BINARY_DIR}/packaging/icons/${size}x${size}/${QUORIX_APP_ID}.png)
  add_custom_command(
    OUTPUT ${png}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${PROJECT_BINARY_DIR}/packaging/icons/${size}x${size}
    COMMAND app_icon ${size} ${png}
    DEPENDS app_icon
    COMMENT "Drawing the ${size}x${size} application icon")
  list(APPEND icon_outputs ${png})
  install(FILES ${png} DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps)
endforeach()
add_custom_target(app_icons ALL DEPENDS ${icon_outputs})

# The Debian package. Shared-library dependencies are read from the executable; the rest are what
# it runs or loads by name at run time.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME quorix-desktop)
set(CPACK_PACKAGE_VENDOR Quorix)
set(CPACK_PACKAGE_CONTACT "Quorix <desktop@quorix.invalid>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Quorix Desktop: notes, to-do lists and meeting recordings")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION editors)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS
    "nodejs (>= 18), ffmpeg, gstreamer1.0-plugins-good, gstreamer1.0-plugins-bad, gstreamer1.0-pulseaudio, fonts-noto-cjk")
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "pulseaudio-utils, avahi-daemon")
include(CPack)
