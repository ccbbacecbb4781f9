# SPDX-License-Identifier: MIT
# The Wayland backend: libwayland-client and xkbcommon, with the protocols' C code made from
# wayland-protocols' XML by wayland-scanner at build time (xdg-shell, xdg-decoration, viewporter,
# fractional-scale), and
# libdecor for the window's own frame where the compositor draws none; libdecor's plugins are
# looked for at run time in the folder it was built for (libdir/libdecor/plugins-1).
find_package(PkgConfig QUIET)
if(PkgConfig_FOUND)
  pkg_check_modules(WAYLAND QUIET IMPORTED_TARGET wayland-client xkbcommon)
  pkg_check_modules(LIBDECOR QUIET IMPORTED_TARGET libdecor-0)
  pkg_get_variable(wayland_protocols_dir wayland-protocols pkgdatadir)
  pkg_get_variable(wayland_scanner wayland-scanner wayland_scanner)
  pkg_get_variable(libdecor_libdir libdecor-0 libdir)
endif()
if(NOT WAYLAND_FOUND OR NOT wayland_protocols_dir OR NOT wayland_scanner)
  set(WAYLAND_FOUND FALSE)
endif()
kelvarine_require(WAYLAND_FOUND "the Wayland window"
                  "needs libwayland-client, xkbcommon, wayland-scanner and wayland-protocols"
                  "libwayland-dev libxkbcommon-dev wayland-protocols pkg-config" demo)
kelvarine_require(LIBDECOR_FOUND "the Wayland window's frame" "needs libdecor"
                  libdecor-0-dev demo)
enable_language(C)

set(wayland_generated ${CMAKE_BINARY_DIR}/wayland-protocols)
set(wayland_protocol_sources)
foreach(protocol IN ITEMS stable/xdg-shell/xdg-shell
                          unstable/xdg-decoration/xdg-decoration-unstable-v1
                          stable/viewporter/viewporter
                          staging/fractional-scale/fractional-scale-v1)
  get_filename_component(name ${protocol} NAME)
  set(xml ${wayland_protocols_dir}/${protocol}.xml)
  add_custom_command(OUTPUT ${wayland_generated}/${name}-client-protocol.h
                            ${wayland_generated}/${name}-protocol.c
                     COMMAND ${CMAKE_COMMAND} -E make_directory ${wayland_generated}
                     COMMAND ${wayland_scanner} client-header ${xml}
                             ${wayland_generated}/${name}-client-protocol.h
                     COMMAND ${wayland_scanner} private-code ${xml}
                             ${wayland_generated}/${name}-protocol.c
                     DEPENDS ${xml}
                     COMMENT "Generating the ${name} protocol's code")
  list(APPEND wayland_protocol_sources ${wayland_generated}/${name}-client-protocol.h
                                       ${wayland_generated}/${name}-protocol.c)
endforeach()

add_library(kelvarine_backend_wayland STATIC
  platform/wayland/wayland_backend.cpp
  platform/wayland/wayland_connection.cpp
  platform/wayland/wayland_window.cpp
  platform/wayland/wayland_frame.cpp
  platform/wayland/wayland_buffers.cpp
  platform/wayland/wayland_keyboard.cpp
  ${wayland_protocol_sources})
target_include_directories(kelvarine_backend_wayland PRIVATE ${wayland_generated})
target_compile_definitions(kelvarine_backend_wayland PRIVATE
  KELVARINE_LIBDECOR_PLUGIN_DIR="${libdecor_libdir}/libdecor/plugins-1")
target_link_libraries(kelvarine_backend_wayland PUBLIC kelvarine_platform_posix
                                                PRIVATE kelvarine_scaled_picture kelvarine_placement
                                                        kelvarine_memory_surfaces kelvarine_text
                                                        PkgConfig::WAYLAND PkgConfig::LIBDECOR)
