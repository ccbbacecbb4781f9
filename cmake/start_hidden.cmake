# SPDX-License-Identifier: MIT
# kelvarine-start-hidden.exe, the small Windows program through which the Linux demo starts a
# Windows music player under Wine hidden, cross-built with MinGW-w64 (player/start_hidden_win32.cpp).
# It lies beside the demo in the build folder and in the package's private folder when installed;
# the demo finds it from where it runs itself (start_hidden_from_bin: that folder, relative to the
# programs' folder).
include(GNUInstallDirs)
find_program(KELVARINE_MINGW_CXX x86_64-w64-mingw32-g++-posix)
kelvarine_require(KELVARINE_MINGW_CXX "the hidden start of a Windows player through Wine"
                  "needs the MinGW-w64 cross compiler" g++-mingw-w64-x86-64-posix demo)
set(start_hidden_name kelvarine-start-hidden.exe)
set(start_hidden ${CMAKE_BINARY_DIR}/${start_hidden_name})
set(start_hidden_werror $<$<BOOL:${KELVARINE_WERROR}>:-Werror>)
set(start_hidden_source ${CMAKE_SOURCE_DIR}/player/start_hidden_win32.cpp)
add_custom_command(OUTPUT ${start_hidden}
                   COMMAND ${KELVARINE_MINGW_CXX} -std=c++20 -O2 -Wall -Wextra -Wpedantic
                           ${start_hidden_werror} -mwindows -static -static-libgcc
                           -static-libstdc++ -s
                           -I${CMAKE_SOURCE_DIR} -o ${start_hidden} ${start_hidden_source}
                   DEPENDS ${start_hidden_source} ${CMAKE_SOURCE_DIR}/player/job_tie_win32.h
                   COMMENT "Cross-building ${start_hidden_name}")
add_custom_target(kelvarine-start-hidden ALL DEPENDS ${start_hidden})
set(start_hidden_folder ${CMAKE_INSTALL_LIBEXECDIR}/kelvarine)
file(RELATIVE_PATH start_hidden_from_bin /${CMAKE_INSTALL_BINDIR} /${start_hidden_folder})
install(FILES ${start_hidden} DESTINATION ${start_hidden_folder})
