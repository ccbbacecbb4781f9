# SPDX-License-Identifier: MIT
# What `cmake --install` puts where, on Linux (GNUInstallDirs) and on Windows (a folder to unzip),
# and the packages CPack makes of it: a Debian package here, a zip from the Windows build.
set(icon_sizes 16 32 48 64 128 256 512)  # as iconSizes in gfx/icon.h
# The project's own reverse-DNS name: the desktop entry, its icons and the software centres' entry
# are named by it (as the Wayland window's app id is), and its contact.
set(KELVARINE_APP_ID io.github.kelvarine.Kelvarine)
set(KELVARINE_CONTACT "Kelvarine developers <kelvarine@users.noreply.github.com>")
set(icon_files ${icon_folder}/kelvarine.ico ${icon_folder}/kelvarine.svg)
foreach(size IN LISTS icon_sizes)
  list(APPEND icon_files ${icon_folder}/kelvarine-${size}.png)
endforeach()
if(KELVARINE_ICON_TOOL)
  set(icon_command ${KELVARINE_ICON_TOOL})
  set(icon_tool_dependency ${KELVARINE_ICON_TOOL})
elseif(CMAKE_CROSSCOMPILING)
  set(icon_command ${host_icon_tool})
  set(icon_tool_dependency kelvarine-host-tools ${host_icon_tool})
else()
  set(icon_command kelvarine-icons)
  set(icon_tool_dependency kelvarine-icons)
endif()
add_custom_command(OUTPUT ${icon_files}
                   COMMAND ${CMAKE_COMMAND} -E make_directory ${icon_folder}
                   COMMAND ${icon_command} ${icon_folder}
                   DEPENDS ${icon_tool_dependency}
                   COMMENT "Drawing the icon files")
add_custom_target(kelvarine-icon-files ALL DEPENDS ${icon_files})

set(CPACK_PACKAGE_NAME kelvarine)
set(CPACK_PACKAGE_VENDOR "the Kelvarine developers")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "desktop graphics demo of colours spiralling out of a spark")
set(CPACK_STRIP_FILES ON)

if(WIN32)
  # The demo, the same program as a screen saver, and its console companion (cmake/windows.cmake).
  install(TARGETS kelvarine kelvarine-screen-saver kelvarine-console RUNTIME DESTINATION .)
  set(CPACK_STRIP_FILES OFF)  # stripped when linked (cmake/windows.cmake)
  # Every text file of the zip in Windows' line ends.
  configure_file(data/windows-README.txt.in ${CMAKE_BINARY_DIR}/zip/README.txt @ONLY
                 NEWLINE_STYLE CRLF)
  configure_file(data/music-README.txt ${CMAKE_BINARY_DIR}/zip/music/README.txt COPYONLY)
  configure_file(${CMAKE_BINARY_DIR}/zip/music/README.txt ${CMAKE_BINARY_DIR}/zip/music/README.txt
                 NEWLINE_STYLE CRLF)
  configure_file(LICENSE ${CMAKE_BINARY_DIR}/zip/LICENSE.txt NEWLINE_STYLE CRLF)
  install(FILES ${CMAKE_BINARY_DIR}/zip/README.txt ${CMAKE_BINARY_DIR}/zip/LICENSE.txt
          DESTINATION .)
  install(FILES ${CMAKE_BINARY_DIR}/zip/music/README.txt DESTINATION music)
  set(CPACK_GENERATOR ZIP)
  set(CPACK_PACKAGE_FILE_NAME kelvarine-${PROJECT_VERSION}-windows-x86_64)
else()
  include(GNUInstallDirs)
  install(TARGETS kelvarine kelvarine-render RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
  configure_file(data/kelvarine.desktop.in ${CMAKE_BINARY_DIR}/${KELVARINE_APP_ID}.desktop @ONLY)
  install(FILES ${CMAKE_BINARY_DIR}/${KELVARINE_APP_ID}.desktop
          DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
  # As a screen saver's hack: XScreenSaver's description and its hack folder (Debian's layout, a
  # link to the program, listed in the install's manifest), and the screen-saver entry that
  # xfce4-screensaver and mate-screensaver read.
  install(FILES data/screensaver/kelvarine.xml DESTINATION ${CMAKE_INSTALL_DATADIR}/xscreensaver/config)
  configure_file(data/screensaver/kelvarine.desktop.in
                 ${CMAKE_BINARY_DIR}/screensaver/kelvarine.desktop @ONLY)
  install(FILES ${CMAKE_BINARY_DIR}/screensaver/kelvarine.desktop
          DESTINATION ${CMAKE_INSTALL_DATADIR}/applications/screensavers)
  set(hack_folder ${CMAKE_INSTALL_LIBEXECDIR}/xscreensaver)
  file(RELATIVE_PATH hack_link /${hack_folder} /${CMAKE_INSTALL_BINDIR}/kelvarine)
  install(CODE "
    file(MAKE_DIRECTORY \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${hack_folder}\")
    file(CREATE_LINK ${hack_link} \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${hack_folder}/kelvarine\"
         SYMBOLIC)
    message(STATUS \"Installing: \$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${hack_folder}/kelvarine\")
    list(APPEND CMAKE_INSTALL_MANIFEST_FILES
         \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${hack_folder}/kelvarine\")")
  # The screen savers look for their hacks in fixed places: mate-screensaver runs only programs in
  # its own folders and /usr/libexec/xscreensaver, whatever Exec= says, and
  # XScreenSaver's settings read descriptions only from /usr/share/xscreensaver/config. The entry's
  # TryExec names that one place, so that the entry is listed only where it runs. Installed
  # outside /usr, the demo says so, and the one line each needs.
  install(CODE "set(kelvarine_bindir ${CMAKE_INSTALL_BINDIR})")
  install(SCRIPT cmake/screensaver_note.cmake)
  install(SCRIPT cmake/path_note.cmake)
  foreach(size IN LISTS icon_sizes)
    install(FILES ${icon_folder}/kelvarine-${size}.png RENAME ${KELVARINE_APP_ID}.png
            DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps)
  endforeach()
  install(FILES ${icon_folder}/kelvarine.svg RENAME ${KELVARINE_APP_ID}.svg
          DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps)

  # The software centres' entry, its release list read from the changelog's entries
  # ("kelvarine (VERSION) ..." and their " -- NAME <MAIL>  Day, DD Mon YYYY ..." lines).
  file(STRINGS data/changelog changelog_lines)
  set(KELVARINE_RELEASES "")
  set(months Jan Feb Mar Apr May Jun Jul Aug Sep Oct Nov Dec)
  foreach(line IN LISTS changelog_lines)
    if(line MATCHES "^kelvarine \\(([^)]+)\\)")
      set(release_version ${CMAKE_MATCH_1})
    elseif(line MATCHES "^ -- .*  [A-Za-z]+, ([0-9]+) ([A-Za-z]+) ([0-9]+) ")
      list(FIND months ${CMAKE_MATCH_2} month)
      math(EXPR month "${month} + 1" OUTPUT_FORMAT DECIMAL)
      string(LENGTH "${month}" digits)
      if(digits EQUAL 1)
        set(month "0${month}")
      endif()
      set(day ${CMAKE_MATCH_1})
      string(LENGTH "${day}" digits)
      if(digits EQUAL 1)
        set(day "0${day}")
      endif()
      string(APPEND KELVARINE_RELEASES
             "    <release version=\"${release_version}\" date=\"${CMAKE_MATCH_3}-${month}-${day}\"/>\n")
    endif()
  endforeach()
  configure_file(data/kelvarine.metainfo.xml.in
                 ${CMAKE_BINARY_DIR}/${KELVARINE_APP_ID}.metainfo.xml @ONLY)
  install(FILES ${CMAKE_BINARY_DIR}/${KELVARINE_APP_ID}.metainfo.xml
          DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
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

  # No compiler's notes (.comment) in the installed programs; CPack strips their symbols.
  install(CODE "
    foreach(program kelvarine kelvarine-render)
      execute_process(COMMAND \"${CMAKE_OBJCOPY}\" --remove-section=.comment
                              \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}/\${program}\")
    endforeach()")

  set(CPACK_GENERATOR DEB)
  set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
  set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
  # The Wayland window's frame where the compositor draws none (GNOME): libdecor draws it through a
  # plugin that it loads at run time; without one the window opens without a frame.
  set(CPACK_DEBIAN_PACKAGE_RECOMMENDS libdecor-0-plugin-1-cairo)
  set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${KELVARINE_CONTACT}")
  set(CPACK_DEBIAN_PACKAGE_SECTION graphics)
  set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
  set(CPACK_DEBIAN_PACKAGE_DESCRIPTION
      "Kelvarine opens one fixed 512 by 512 window and animates a block-wise\nzoom-and-turn feedback picture fed by a random-coloured spark, at a little\nunder 50 frames a second, until the window is closed. It can start a music\nplayer that the user puts beside it. kelvarine-render writes its frames\nas PNG or PPM stills, numbered sequences, lossless animated WebP files or\nstreams of pictures that video tools such as ffmpeg read from a pipe.")
endif()
include(CPack)
