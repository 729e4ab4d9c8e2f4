# Installs the application the way a Linux desktop expects it: the executable in bin/, its
# resources in lib/quorix-desktop/ (found from the executable's own location), and the desktop
# entry, icons, AppStream metainfo, manual page, copyright file and changelog in share/.
# `cpack -G DEB` makes a Debian package of the same, and a -dbgsym package of its debug information.
include(GNUInstallDirs)
set(QUORIX_APP_ID com.quorix.desktop)
set(QUORIX_INSTALL_RESOURCE_DIR lib/quorix-desktop)

install(TARGETS quorix-desktop RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})

# The local server: its own files from the resource folder, and of its npm packages only what it
# loads at run time: better-sqlite3's JavaScript and addon, and the two small packages through
# which it finds the addon; htmlparser2 and the packages it loads, which read a note's text for
# the search index. prebuild-install and its helpers only fetch or build the addon while
# npm installs it; sources, build files, documentation and tests stay out as well.
install(DIRECTORY ${QUORIX_RESOURCE_DIR}/server/ DESTINATION ${QUORIX_INSTALL_RESOURCE_DIR}/server
        PATTERN node_modules EXCLUDE)
set(QUORIX_SERVER_RUNTIME_PACKAGES better-sqlite3 bindings file-uri-to-path htmlparser2 domhandler
    domelementtype domutils dom-serializer entities)
foreach(package ${QUORIX_SERVER_RUNTIME_PACKAGES})
  install(DIRECTORY ${PROJECT_SOURCE_DIR}/server/node_modules/${package}/
          DESTINATION ${QUORIX_INSTALL_RESOURCE_DIR}/server/node_modules/${package}
          FILES_MATCHING
          PATTERN "*.js"
          PATTERN package.json
          PATTERN better_sqlite3.node
          PATTERN deps EXCLUDE
          PATTERN src EXCLUDE
          PATTERN test EXCLUDE
          PATTERN .deps EXCLUDE
          PATTERN obj EXCLUDE
          PATTERN obj.target EXCLUDE)
endforeach()

# The database addon built for other Node.js releases (scripts/build-node-addon.sh), when the
# package build made one.
install(DIRECTORY ${PROJECT_BINARY_DIR}/native/ DESTINATION ${QUORIX_INSTALL_RESOURCE_DIR}/server/native
        OPTIONAL)

# ffmpeg is the system's: the resource folder holds a link to it, as in the build tree. The link
# is relative when both sit under one top-level folder (/usr), absolute otherwise, as Debian's
# policy asks; one made inside a DESTDIR resolves once the tree is in its place.
install(CODE "
  set(dir \"\${CMAKE_INSTALL_PREFIX}/${QUORIX_INSTALL_RESOURCE_DIR}/ffmpeg\")
  set(target ${QUORIX_SYSTEM_FFMPEG})
  string(REGEX MATCH \"^/[^/]*\" dir_top \"\${dir}\")
  string(REGEX MATCH \"^/[^/]*\" target_top \"\${target}\")
  if(dir_top STREQUAL target_top)
    file(RELATIVE_PATH target \"\${dir}\" \"\${target}\")
  endif()
  set(link \"\$ENV{DESTDIR}\${dir}/ffmpeg\")
  file(MAKE_DIRECTORY \"\$ENV{DESTDIR}\${dir}\")
  file(REMOVE \"\${link}\")
  file(CREATE_LINK \"\${target}\" \"\${link}\" SYMBOLIC)
  message(STATUS \"Installing: \${link} -> \${target}\")")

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

# The manual page, the licences of the project and of what it bundles, and the changelog, as
# Debian keeps them: compressed with gzip -9n (no name or time stamp, so the files are the same
# every build). The changelog's newest entry must be this version's.
file(STRINGS ${PROJECT_SOURCE_DIR}/packaging/changelog changelog_top LIMIT_COUNT 1)
string(FIND "${changelog_top}" "quorix-desktop (${PROJECT_VERSION}) " at)
if(NOT at EQUAL 0)
  message(FATAL_ERROR "packaging/changelog: the newest entry is not version ${PROJECT_VERSION}: "
                      "${changelog_top}")
endif()
find_program(QUORIX_GZIP gzip REQUIRED)
function(quorix_compressed_doc source name)
  set(gz ${PROJECT_BINARY_DIR}/packaging/${name}.gz)
  add_custom_command(
    OUTPUT ${gz}
    COMMAND sh -c "\"$0\" -9nc \"$1\" > \"$2\"" ${QUORIX_GZIP} ${source} ${gz}
    DEPENDS ${source}
    COMMENT "Compressing ${name}"
    VERBATIM)
endfunction()
configure_file(${PROJECT_SOURCE_DIR}/packaging/quorix-desktop.1.in
               ${PROJECT_BINARY_DIR}/packaging/quorix-desktop.1 @ONLY)
quorix_compressed_doc(${PROJECT_BINARY_DIR}/packaging/quorix-desktop.1 quorix-desktop.1)
quorix_compressed_doc(${PROJECT_SOURCE_DIR}/packaging/changelog changelog)
add_custom_target(package_docs ALL DEPENDS ${PROJECT_BINARY_DIR}/packaging/quorix-desktop.1.gz
                                           ${PROJECT_BINARY_DIR}/packaging/changelog.gz)
install(FILES ${PROJECT_BINARY_DIR}/packaging/quorix-desktop.1.gz
        DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
install(FILES ${PROJECT_SOURCE_DIR}/packaging/copyright
              ${PROJECT_BINARY_DIR}/packaging/changelog.gz
        DESTINATION ${CMAKE_INSTALL_DOCDIR})

# The Debian package. Shared-library dependencies are read from the executable; the rest are what
# it runs or loads by name at run time. Its binaries are stripped; their debug information goes
# into quorix-desktop-dbgsym, found by build id, so that a crash can still be symbolised.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME quorix-desktop)
set(CPACK_PACKAGE_VENDOR Quorix)
set(CPACK_PACKAGE_CONTACT "Quorix <desktop@quorix.invalid>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "notes, to-do lists and meeting recordings")
set(CPACK_PACKAGE_DESCRIPTION [=[
Quorix keeps notebooks, notes and to-do lists, and records meetings into the
notes they belong to. This is its desktop application: it shows Quorix in its
own windows (GTK 4 and WebKitGTK) and runs the local server that keeps the
data on this computer (Node.js and SQLite). The data folder can be moved to
another folder from the settings.

Meeting recordings are written to disk every few seconds, so a crash loses at
most the last seconds, and a recording left behind is offered for recovery.
The sound the computer plays can be recorded beside the microphone (through
PulseAudio, also under PipeWire); ffmpeg mixes the two. Quorix servers on the
local network are found through Avahi.
]=])
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION non-free/editors)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_DEBUGINFO_PACKAGE ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS
    "nodejs (>= 18), ffmpeg, gstreamer1.0-plugins-good, gstreamer1.0-plugins-bad, gstreamer1.0-pulseaudio, fonts-noto-cjk")
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "pulseaudio-utils, avahi-daemon, hunspell-en-us")
include(CPack)
