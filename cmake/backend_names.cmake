# SPDX-License-Identifier: MIT
# The Linux backends' names, read from the rows of their table (platform/linux/backends.h), in its
# order: into a header in the build folder for the command line, which links no backend
# (platform/linux/backend_names.h, below kelvarine_generated_include), and into variables for the
# manual (cmake/install.cmake): KELVARINE_BACKEND_CHOICES "x11 | wayland" for the synopsis, and
# KELVARINE_BACKEND_WORDS, the environment entry's words.
set(backend_table ${CMAKE_SOURCE_DIR}/platform/linux/backends.h)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${backend_table})
file(STRINGS ${backend_table} backend_rows REGEX "^    {\"[a-z0-9]+\", ")
set(backend_names)
foreach(row IN LISTS backend_rows)
  string(REGEX REPLACE "^    {\"([a-z0-9]+)\".*" "\\1" name "${row}")
  list(APPEND backend_names ${name})
endforeach()
if(NOT backend_names)
  message(FATAL_ERROR "no backend rows found in ${backend_table}")
endif()

list(JOIN backend_names "\", \"" names)
set(KELVARINE_BACKEND_NAMES_CXX "\"${names}\"")
set(kelvarine_generated_include ${CMAKE_BINARY_DIR}/generated)
configure_file(${CMAKE_SOURCE_DIR}/cmake/backend_names.h.in
               ${kelvarine_generated_include}/platform/linux/backend_names.h @ONLY)

list(JOIN backend_names " | " KELVARINE_BACKEND_CHOICES)
# ".BR a ,", ..., ".B y", "or", ".BR z :": the names in bold, the commas and the colon not.
set(words ${backend_names})
list(POP_BACK words last_backend)
set(KELVARINE_BACKEND_WORDS "")
list(LENGTH words before_last)
foreach(name IN LISTS words)
  math(EXPR before_last "${before_last} - 1")
  if(before_last GREATER 0)
    string(APPEND KELVARINE_BACKEND_WORDS ".BR ${name} ,\n")
  else()
    string(APPEND KELVARINE_BACKEND_WORDS ".B ${name}\nor\n")
  endif()
endforeach()
string(APPEND KELVARINE_BACKEND_WORDS ".BR ${last_backend} :")
