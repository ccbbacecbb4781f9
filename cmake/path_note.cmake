# SPDX-License-Identifier: MIT
# Run by `cmake --install` (kelvarine_bindir set before it): when the programs' folder is not on
# PATH, the user is told how to put it there, and that man then finds the manual pages (man-db
# looks beside each folder of PATH, in ../share/man) unless MANPATH says otherwise.
if(NOT "$ENV{DESTDIR}" STREQUAL "")
  return()
endif()
set(folder "${CMAKE_INSTALL_PREFIX}/${kelvarine_bindir}")
string(REPLACE ":" ";" path_folders "$ENV{PATH}")
foreach(on_path IN LISTS path_folders)
  if(on_path STREQUAL folder OR on_path STREQUAL "${folder}/")
    return()
  endif()
endforeach()
set(quoted "${folder}")
if(folder MATCHES "[^-A-Za-z0-9_./+]")
  string(REPLACE "'" "'\\''" quoted "${folder}")
  set(quoted "'${quoted}'")
endif()
set(manual "`man kelvarine` then finds the manual pages in ${CMAKE_INSTALL_PREFIX}/share/man")
if(NOT "$ENV{MANPATH}" STREQUAL "")
  set(manual "MANPATH is set: add ${CMAKE_INSTALL_PREFIX}/share/man to it for `man kelvarine`")
endif()
set(login "")
if(folder STREQUAL "$ENV{HOME}/.local/bin")
  set(login " (Debian's own ~/.profile adds it at the next login, now that it is there)")
endif()
message("Kelvarine: ${folder} is not on PATH. To start `kelvarine` by its name, add it, for "
        "example in ~/.profile${login}:\n"
        "    export PATH=${quoted}:\"$PATH\"\n"
        "  ${manual}.")
