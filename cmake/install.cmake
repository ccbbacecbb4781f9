# What `cmake --install` puts where, on Linux (GNUInstallDirs) and on Windows (a folder to unzip),
# and the packages CPack makes of it: a Debian package here, a zip from the Windows build.
set(icon_files ${icon_folder}/kelvarine.ico)
foreach(size IN ITEMS 16 32 48 64 128 256)
  list(APPEND icon_files ${icon_folder}/kelvarine-${size}.png)
endforeach()
# A cross build runs a tool built for the build machine (KELVARINE_ICON_TOOL) or, without one, its
# own through the emulator.
set(KELVARINE_ICON_TOOL "" CACHE FILEPATH "kelvarine-icons built for the build machine")
if(KELVARINE_ICON_TOOL)
  set(icon_command ${KELVARINE_ICON_TOOL})
else()
  set(icon_command kelvarine-icons)
endif()
add_custom_command(OUTPUT ${icon_files}
                   COMMAND ${CMAKE_COMMAND} -E make_directory ${icon_folder}
                   COMMAND ${icon_command} ${icon_folder}
                   DEPENDS ${KELVARINE_ICON_TOOL} kelvarine-icons
                   COMMENT "Drawing the icon files")
add_custom_target(kelvarine-icon-files ALL DEPENDS ${icon_files})

set(CPACK_PACKAGE_NAME kelvarine)
set(CPACK_PACKAGE_VENDOR "the Kelvarine developers")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "desktop graphics demo of colours spiralling out of a spark")
set(CPACK_STRIP_FILES ON)

if(WIN32)
  install(TARGETS kelvarine RUNTIME DESTINATION .)
  install(FILES data/music-README.txt DESTINATION music RENAME README.txt)
  configure_file(data/windows-README.txt.in ${CMAKE_BINARY_DIR}/README.txt @ONLY NEWLINE_STYLE CRLF)
  install(FILES ${CMAKE_BINARY_DIR}/README.txt DESTINATION .)
  set(CPACK_GENERATOR ZIP)
  set(CPACK_PACKAGE_FILE_NAME kelvarine-${PROJECT_VERSION}-windows-x86_64)
else()
  include(GNUInstallDirs)
  install(TARGETS kelvarine kelvarine-render RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
  install(FILES data/kelvarine.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
  foreach(size IN ITEMS 16 32 48 64 128 256)
    install(FILES ${icon_folder}/kelvarine-${size}.png RENAME kelvarine.png
            DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps)
  endforeach()
  # Manual pages in section 6 (games and demos), compressed as Debian keeps them.
  set(manual_pages)
  foreach(page IN ITEMS kelvarine kelvarine-render)
    configure_file(data/${page}.6.in ${CMAKE_BINARY_DIR}/man/${page}.6 @ONLY)
    add_custom_command(OUTPUT ${CMAKE_BINARY_DIR}/man/${page}.6.gz
                       COMMAND gzip -9nf -k ${CMAKE_BINARY_DIR}/man/${page}.6
                       DEPENDS ${CMAKE_BINARY_DIR}/man/${page}.6)
    list(APPEND manual_pages ${CMAKE_BINARY_DIR}/man/${page}.6.gz)
  endforeach()
  add_custom_target(kelvarine-manual-pages ALL DEPENDS ${manual_pages})
  install(FILES ${manual_pages} DESTINATION ${CMAKE_INSTALL_MANDIR}/man6)
  add_custom_command(OUTPUT ${CMAKE_BINARY_DIR}/changelog.gz
                     COMMAND gzip -9n -c ${CMAKE_CURRENT_SOURCE_DIR}/data/changelog
                             > ${CMAKE_BINARY_DIR}/changelog.gz
                     DEPENDS data/changelog)
  add_custom_target(kelvarine-changelog ALL DEPENDS ${CMAKE_BINARY_DIR}/changelog.gz)
  install(FILES README.md data/copyright ${CMAKE_BINARY_DIR}/changelog.gz
          DESTINATION ${CMAKE_INSTALL_DOCDIR})
  install(FILES docs/still.png DESTINATION ${CMAKE_INSTALL_DOCDIR}/docs)

  set(CPACK_GENERATOR DEB)
  set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
  set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
  set(KELVARINE_MAINTAINER "Kelvarine developers <kelvarine@example.org>"
      CACHE STRING "The Debian package's maintainer field")
  set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${KELVARINE_MAINTAINER}")
  set(CPACK_DEBIAN_PACKAGE_SECTION graphics)
  set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
  set(CPACK_DEBIAN_PACKAGE_DESCRIPTION
      "Kelvarine opens one fixed 512 by 512 window and animates a block-wise\nzoom-and-turn feedback picture fed by a random-coloured spark, at a little\nunder 50 frames a second, until the window is closed. It can start a music\nplayer that the user puts beside it. kelvarine-render writes stills of it\nas PNG pictures.")
endif()
include(CPack)
