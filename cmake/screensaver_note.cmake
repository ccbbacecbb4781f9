# SPDX-License-Identifier: MIT
# Run by `cmake --install` (kelvarine_bindir set before it): installed outside /usr the hack is not
# where the screen savers look for it, and the user is told the one line each of them needs.
if(CMAKE_INSTALL_PREFIX STREQUAL "/usr")
  return()
endif()
set(program "${CMAKE_INSTALL_PREFIX}/${kelvarine_bindir}/kelvarine")
# Quoted for the shell when it holds anything but plain path characters.
if(program MATCHES "[^-A-Za-z0-9_./+]")
  string(REPLACE "'" "'\\''" program "${program}")
  set(program "'${program}'")
endif()
message("Kelvarine as a screen saver: installed outside /usr, it is not where the screen savers "
        "look for their hacks.\n"
        "  XScreenSaver: add this line to the programs: of your ~/.xscreensaver (its settings "
        "then show it without a description):\n"
        "    ${program} --root\n"
        "  mate-screensaver lists and runs it once it is linked where it looks, by running as "
        "root:\n"
        "    ln -s ${program} /usr/libexec/xscreensaver/kelvarine")
