# SPDX-License-Identifier: MIT
# The effect core reaches nothing but itself and the C++ library (cmake/core_library.cmake): a file
# of it that includes app/, player/, platform/ or a platform's header does not compile. Each case
# compiles tests/layering_probe.cpp as a file of effects/ with the core's options; the first must
# compile (so that the others fail for what they include, not for the options), the others must
# stop at the header they name.
if(core_root STREQUAL CMAKE_SOURCE_DIR)
  return()  # a compiler without the core's include options (MSVC)
endif()
set(probe_root ${CMAKE_CURRENT_BINARY_DIR}/layering)
kelvarine_link(${CMAKE_CURRENT_SOURCE_DIR}/layering_probe.cpp
               ${probe_root}/effects/layering_probe.cpp)

# name, LAYERING_PROBE_REACH, the header the compile must stop at ("" for the case that compiles)
set(layering_cases
  "core_and_cxx_library|0|"
  "app|1|app/demo_state.h"
  "app_beside|2|../app/demo_state.h"
  "player|3|player/music_player.h"
  "player_beside|4|../player/music_player.h"
  "platform|5|platform/platform.h"
  "x11|6|X11/Xlib.h"
  "png|8|png.h")
if(WIN32)
  list(APPEND layering_cases "windows|7|windows.h")
endif()
foreach(case IN LISTS layering_cases)
  string(REPLACE "|" ";" case "${case}")
  list(GET case 0 name)
  list(GET case 1 reach)
  list(GET case 2 header)
  set(reach_option "")
  if(NOT reach EQUAL 0)
    set(reach_option -DLAYERING_PROBE_REACH=${reach})
  endif()
  add_test(NAME layering_${name}
           COMMAND ${CMAKE_CXX_COMPILER} ${CMAKE_CXX20_STANDARD_COMPILE_OPTION} -I${core_root}
                   ${kelvarine_core_flags} ${reach_option} -fsyntax-only
                   ${probe_root}/effects/layering_probe.cpp)
  set_tests_properties(layering_${name} PROPERTIES LABELS unit ENVIRONMENT LC_ALL=C)
  if(header)
    # GCC's words, or Clang's.
    string(REGEX REPLACE "([.+])" "\\\\\\1" pattern "${header}")
    set_tests_properties(layering_${name} PROPERTIES PASS_REGULAR_EXPRESSION
      "fatal error: ${pattern}: No such file or directory;fatal error: '${pattern}' file not found")
  endif()
endforeach()
