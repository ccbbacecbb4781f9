# SPDX-License-Identifier: MIT
# The Windows demo: Win32 and GDI, the player through CreateProcessA, the icon as a resource, and
# the C and C++ runtimes linked in so that kelvarine.exe imports only system DLLs.
enable_language(RC)
if(MINGW)
  # Stripped as it is linked, so that kelvarine.scr, a copy, is the same file as kelvarine.exe.
  add_link_options(-static -static-libgcc -static-libstdc++ "$<$<CONFIG:Release>:-s>")
elseif(MSVC)
  set(CMAKE_MSVC_RUNTIME_LIBRARY "MultiThreaded$<$<CONFIG:Debug>:Debug>")
endif()

add_library(kelvarine_player STATIC player/music_player_win32.cpp player/player_paths.cpp)
target_include_directories(kelvarine_player PUBLIC ${CMAKE_CURRENT_SOURCE_DIR})
target_link_libraries(kelvarine_player PRIVATE shell32)

add_library(kelvarine_platform STATIC platform/win32/win32_window.cpp platform/win32/win32_text.cpp)
target_link_libraries(kelvarine_platform PUBLIC kelvarine_core
                                         PRIVATE kelvarine_placement kelvarine_scaled_picture
                                                 user32 gdi32 winmm)

# The icon resource: the icon files are drawn at build time (cmake/install.cmake).
configure_file(platform/win32/kelvarine.manifest.in ${CMAKE_CURRENT_BINARY_DIR}/kelvarine.manifest
               @ONLY)
configure_file(platform/win32/kelvarine.rc.in ${CMAKE_CURRENT_BINARY_DIR}/kelvarine.rc @ONLY)

add_executable(kelvarine WIN32 app/main.cpp ${CMAKE_CURRENT_BINARY_DIR}/kelvarine.rc)
set_source_files_properties(${CMAKE_CURRENT_BINARY_DIR}/kelvarine.rc PROPERTIES
                            OBJECT_DEPENDS "${icon_folder}/kelvarine.ico;${CMAKE_CURRENT_BINARY_DIR}/kelvarine.manifest")
if(MSVC)
  target_link_options(kelvarine PRIVATE /MANIFEST:NO)  # the resource holds ours
endif()
add_dependencies(kelvarine kelvarine-icon-files)
target_link_libraries(kelvarine PRIVATE kelvarine_demo kelvarine_arguments kelvarine_player
                                        kelvarine_text kelvarine_platform)
