# SPDX-License-Identifier: MIT
# The page for a browser, built with Emscripten (CMake preset web): index.html, kelvarine.js and
# kelvarine.wasm at the top of the build folder, the demo's core and frame as on the desktop with
# the web backend; no SDL, no port of Emscripten's (nothing is downloaded). The zip of the page
# (scripts/package --web) comes from the install below. The presets web and web-check set NODE_PATH
# for the configure and the build: Emscripten's tools run on Node.js and need Debian's own modules
# (acorn) where another Node.js comes first on PATH.
find_package(Python3 REQUIRED COMPONENTS Interpreter)

# No music player in a page; the web backend: the page's canvas as the demo's window.
add_library(kelvarine_player STATIC player/music_player_web.cpp)
target_include_directories(kelvarine_player PUBLIC ${CMAKE_CURRENT_SOURCE_DIR})
add_library(kelvarine_platform STATIC platform/web/web_window.cpp platform/web/web_picture.cpp)
target_link_libraries(kelvarine_platform PUBLIC kelvarine_core kelvarine_scaled_picture
                                                kelvarine_memory_surfaces)

set(web_folder ${CMAKE_CURRENT_SOURCE_DIR}/platform/web)
# What a page of ours links with: the page's script before the module, the functions it offers
# the backend, no file system, the small allocator, no eval (the page's policy forbids it), memory
# that grows with a full screen's image.
set(kelvarine_web_link_options
  -sENVIRONMENT=web -sFILESYSTEM=0 -sMALLOC=emmalloc -sDYNAMIC_EXECUTION=0
  -sALLOW_MEMORY_GROWTH=1 -sTEXTDECODER=2
  -sINCOMING_MODULE_JS_API=canvas,print,printErr,onAbort,postRun
  --pre-js ${web_folder}/page.js --js-library ${web_folder}/page_library.js)

add_executable(kelvarine app/web_main.cpp)
target_link_libraries(kelvarine PRIVATE kelvarine_demo kelvarine_platform)
target_link_options(kelvarine PRIVATE ${kelvarine_web_link_options})
set_target_properties(kelvarine PROPERTIES SUFFIX .js RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}
                      LINK_DEPENDS "${web_folder}/page.js;${web_folder}/page_library.js")

# kelvarine_page(TEMPLATE PAGE [SCRIPT]): PAGE written from TEMPLATE with its policy, loading SCRIPT
# in place of kelvarine.js (write_page.py).
function(kelvarine_page template page)
  add_custom_command(OUTPUT ${page}
                     COMMAND ${Python3_EXECUTABLE} ${web_folder}/write_page.py ${template} ${page}
                             ${ARGN}
                     DEPENDS ${template} ${web_folder}/write_page.py
                     COMMENT "Writing ${page}")
endfunction()
kelvarine_page(${web_folder}/index.html.in ${CMAKE_BINARY_DIR}/index.html)
add_custom_target(kelvarine-page ALL DEPENDS ${CMAKE_BINARY_DIR}/index.html)

# The zip of the page: its three files, the licence and how to put it on a static host.
configure_file(data/web-README.txt.in ${CMAKE_BINARY_DIR}/zip/README.txt @ONLY)
install(FILES ${CMAKE_BINARY_DIR}/index.html ${CMAKE_BINARY_DIR}/kelvarine.js
              ${CMAKE_BINARY_DIR}/kelvarine.wasm ${CMAKE_BINARY_DIR}/zip/README.txt
        DESTINATION .)
install(FILES LICENSE DESTINATION . RENAME LICENSE.txt)
set(CPACK_PACKAGE_NAME kelvarine)
set(CPACK_PACKAGE_VENDOR "the Kelvarine developers")
set(CPACK_GENERATOR ZIP)
set(CPACK_PACKAGE_FILE_NAME kelvarine-${PROJECT_VERSION}-web)
set(CPACK_INCLUDE_TOPLEVEL_DIRECTORY ON)
include(CPack)

if(KELVARINE_TESTS)
  enable_testing()
  add_subdirectory(tests/web)
endif()
