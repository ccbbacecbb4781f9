# SPDX-License-Identifier: MIT
# The Windows demo used as a user would, under Wine in a private Xvfb with openbox, with the
# cross-built fake player; run by ctest on the build machine.
include(${CMAKE_CURRENT_SOURCE_DIR}/python.cmake)

# A stand-in for the screen-saver settings' preview pane, for /p.
add_executable(preview_parent preview_parent_win32.cpp)
# A stand-in for cmd.exe in a console window, for the text the demo writes there.
add_executable(console_parent console_parent_win32.cpp)
if(CMAKE_CROSSCOMPILING AND CMAKE_CROSSCOMPILING_EMULATOR)
  add_test(NAME wine_window_test
           COMMAND ${Python3_EXECUTABLE} ${CMAKE_CURRENT_SOURCE_DIR}/needs.py
                   ${x_session_tools} wineboot wineserver --
                   ${Python3_EXECUTABLE} -m unittest -v wine_window_test
           WORKING_DIRECTORY ${CMAKE_CURRENT_SOURCE_DIR}/window)
  set_tests_properties(wine_window_test PROPERTIES TIMEOUT 900 SKIP_RETURN_CODE 77 ENVIRONMENT
    "KELVARINE_EXE=$<TARGET_FILE:kelvarine>;KELVARINE_SCR=$<TARGET_FILE:kelvarine-screen-saver>;KELVARINE_COM=$<TARGET_FILE:kelvarine-console>;KELVARINE_FAKE_PLAYER=$<TARGET_FILE:fake_player>;KELVARINE_PREVIEW_PARENT=$<TARGET_FILE:preview_parent>;KELVARINE_CONSOLE_PARENT=$<TARGET_FILE:console_parent>;KELVARINE_PRESENT_PROBE=$<TARGET_FILE:present_probe>;KELVARINE_WINE=${CMAKE_CROSSCOMPILING_EMULATOR}")
endif()

# The zip a Windows user unpacks.
add_test(NAME windows_zip_test
         COMMAND ${Python3_EXECUTABLE} ${CMAKE_CURRENT_SOURCE_DIR}/needs.py wrestool --
                 ${Python3_EXECUTABLE} -m unittest -v zip_test
         WORKING_DIRECTORY ${CMAKE_CURRENT_SOURCE_DIR}/package)
set_tests_properties(windows_zip_test PROPERTIES TIMEOUT 300 SKIP_RETURN_CODE 77 ENVIRONMENT
  "KELVARINE_BUILD_DIR=${CMAKE_BINARY_DIR};KELVARINE_VERSION=${PROJECT_VERSION};KELVARINE_OBJDUMP=${CMAKE_OBJDUMP}")
