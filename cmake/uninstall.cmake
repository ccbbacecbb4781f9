# SPDX-License-Identifier: MIT
# Undoing an install (Linux): `cmake --build BUILD --target uninstall` removes every file that the
# last `cmake --install` of BUILD listed in install_manifest.txt (the screen savers' link among
# them), then each folder the installs made, once it is empty. The folders are noted by the first
# install rule, before anything is installed: those of the install's destinations (and their
# parents) that were not there yet. Included before any other install rule.
include(GNUInstallDirs)
set(install_folders_file ${CMAKE_BINARY_DIR}/install_folders.txt)
set(install_folders ${CMAKE_INSTALL_BINDIR} ${CMAKE_INSTALL_LIBEXECDIR}/kelvarine
    ${CMAKE_INSTALL_LIBEXECDIR}/xscreensaver ${CMAKE_INSTALL_DATADIR}/applications/screensavers
    ${CMAKE_INSTALL_DATADIR}/xscreensaver/config ${CMAKE_INSTALL_DATADIR}/metainfo
    ${CMAKE_INSTALL_MANDIR}/man6 ${CMAKE_INSTALL_DOCDIR}/docs
    ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps)
foreach(size 16 32 48 64 128 256 512)  # as icon_sizes in cmake/install.cmake
  list(APPEND install_folders ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps)
endforeach()
# Noted only for an install in place (not one into DESTDIR, as CPack's).
install(CODE "
  if(\"\$ENV{DESTDIR}\" STREQUAL \"\")
    set(made)
    foreach(folder ${install_folders})
      set(path \"\${CMAKE_INSTALL_PREFIX}/\${folder}\")
      while(NOT EXISTS \"\${path}\" AND NOT IS_SYMLINK \"\${path}\")
        list(APPEND made \"\${path}\")
        get_filename_component(path \"\${path}\" DIRECTORY)
      endwhile()
    endforeach()
    if(made)
      list(REMOVE_DUPLICATES made)
      list(JOIN made \"\\n\" lines)
      file(APPEND \"${install_folders_file}\" \"\${lines}\\n\")
    endif()
  endif()")

add_custom_target(uninstall
  COMMAND ${CMAKE_COMMAND} -DMANIFEST=${CMAKE_BINARY_DIR}/install_manifest.txt
          -DFOLDERS=${install_folders_file} -P ${CMAKE_CURRENT_LIST_DIR}/remove_install.cmake
  COMMENT "Removing what the install made" VERBATIM)
