# SPDX-License-Identifier: MIT
# The Windows demo: Win32 and GDI, the player through CreateProcessA, the icon as a resource, and
# the C and C++ runtimes linked in so that kelvarine.exe imports only system DLLs.
enable_language(RC)
if(MINGW)
  # Stripped as they are linked.
  add_link_options(-static -static-libgcc -static-libstdc++ "$<$<CONFIG:Release>:-s>")
elseif(MSVC)
  set(CMAKE_MSVC_RUNTIME_LIBRARY "MultiThreaded$<$<CONFIG:Debug>:Debug>")
endif()

add_library(kelvarine_player STATIC player/music_player_win32.cpp player/player_paths.cpp)
target_include_directories(kelvarine_player PUBLIC ${CMAKE_CURRENT_SOURCE_DIR})
# A launch given up before any attempt is shown in a message where nobody reads its line.
target_link_libraries(kelvarine_player PRIVATE kelvarine_text shell32)

add_library(kelvarine_platform STATIC platform/win32/win32_window.cpp platform/win32/win32_present.cpp
                                      platform/win32/win32_events.cpp platform/win32/win32_text.cpp)
target_link_libraries(kelvarine_platform PUBLIC kelvarine_core
                                         PRIVATE kelvarine_placement kelvarine_scaled_picture
                                                 user32 gdi32 winmm)

# The resources of each program (platform/win32/kelvarine.rc.in): the icon, drawn at build time
# (cmake/install.cmake), the manifest, and a version that names the program's own file.
configure_file(platform/win32/kelvarine.manifest.in ${CMAKE_CURRENT_BINARY_DIR}/kelvarine.manifest
               @ONLY)
function(kelvarine_resources target file_name description)
  set(program_file_name ${file_name})
  set(program_description ${description})
  set(script ${CMAKE_CURRENT_BINARY_DIR}/${file_name}.rc)
  configure_file(platform/win32/kelvarine.rc.in ${script} @ONLY)
  set_source_files_properties(${script} PROPERTIES OBJECT_DEPENDS
                              "${icon_folder}/kelvarine.ico;${CMAKE_CURRENT_BINARY_DIR}/kelvarine.manifest")
  target_sources(${target} PRIVATE ${script})
  add_dependencies(${target} kelvarine-icon-files)
  if(MSVC)
    target_link_options(${target} PRIVATE /MANIFEST:NO)  # the resource holds ours
  endif()
endfunction()

# The demo, and the same program as a screen saver (Windows runs *.scr files with /s, /p HWND and
# /c), linked twice so that each file's version names it.
foreach(target IN ITEMS kelvarine kelvarine-screen-saver)
  add_executable(${target} WIN32 app/main.cpp)
  target_link_libraries(${target} PRIVATE kelvarine_demo kelvarine_arguments kelvarine_player
                                          kelvarine_text kelvarine_platform)
endforeach()
kelvarine_resources(kelvarine kelvarine.exe "Kelvarine graphics demo")
set_target_properties(kelvarine-screen-saver PROPERTIES OUTPUT_NAME kelvarine SUFFIX .scr)
kelvarine_resources(kelvarine-screen-saver kelvarine.scr "Kelvarine graphics demo, as a screen saver")

# kelvarine.com, the console companion: cmd.exe prefers it to kelvarine.exe when a user types
# "kelvarine", and it runs the windowed program, waits for it and hands on its exit code.
add_executable(kelvarine-console platform/win32/console_companion.cpp)
set_target_properties(kelvarine-console PROPERTIES OUTPUT_NAME kelvarine SUFFIX .com)
kelvarine_resources(kelvarine-console kelvarine.com "Kelvarine graphics demo, from a console")
