# SPDX-License-Identifier: MIT
# The effect core, gfx/ and effects/, builds as a library that can reach nothing but itself and the
# C++ library, so that breaking the rule is a compile error (tests/layering_probe.cpp shows it):
# - its files are compiled through a tree of links to them in the build folder (core_root), whose
#   root is the core's one include folder: "app/...", "player/...", "platform/...", and
#   "../app/..." beside a file of it, name nothing there;
# - the compiler's standard folders are replaced by the C++ library's own and the compiler's, and,
#   for each other one (the C library's, /usr/include), a folder of links holding only the headers
#   the C++ library itself includes: <X11/Xlib.h>, <windows.h> or <png.h> are not found.
# With a compiler that takes no such options (MSVC) the core builds from the source tree as it is.
#
# Sets core_root and kelvarine_core_flags (the options that stand for the standard folders).

set(core_root ${CMAKE_BINARY_DIR}/core)
set(kelvarine_core_flags "")
if(NOT CMAKE_CXX_COMPILER_ID MATCHES "GNU|Clang" OR CMAKE_HOST_WIN32)
  set(core_root ${CMAKE_SOURCE_DIR})
  return()
endif()

# kelvarine_link(ORIGINAL LINK): LINK, and the folders above it, pointing to ORIGINAL. A link that
# is already right is left as it is, so that configuring again never takes away a header that a
# compile or a test running at the same time reads.
function(kelvarine_link original link)
  if(IS_SYMLINK ${link})
    file(READ_SYMLINK ${link} target)
    if(target STREQUAL original)
      return()
    endif()
  endif()
  get_filename_component(folder ${link} DIRECTORY)
  file(MAKE_DIRECTORY ${folder})
  file(CREATE_LINK ${original} ${link} SYMBOLIC)
endfunction()

# The link tree: every file of gfx/ and effects/ at its own path below core_root (the glob brings a
# new file in).
file(GLOB core_files CONFIGURE_DEPENDS RELATIVE ${CMAKE_SOURCE_DIR} gfx/* effects/*)
foreach(file IN LISTS core_files)
  kelvarine_link(${CMAKE_SOURCE_DIR}/${file} ${core_root}/${file})
endforeach()

# Every header of the C++ library and what it includes (the compiler's dependency list, which also
# names the header every file begins with, stdc-predef.h), read with the options that change which C headers it pulls in
# (fortified calls in an optimised build).
set(headers_root ${CMAKE_BINARY_DIR}/core-headers)
set(every_header "")
foreach(header IN ITEMS
        algorithm any array atomic barrier bit bitset cassert cctype cerrno cfenv cfloat charconv
        chrono cinttypes climits clocale cmath codecvt compare complex concepts condition_variable
        coroutine csetjmp csignal cstdarg cstddef cstdint cstdio cstdlib cstring ctime cuchar
        cwchar cwctype deque exception execution expected filesystem format forward_list fstream
        functional future initializer_list iomanip ios iosfwd iostream istream iterator latch limits
        list locale map memory memory_resource mutex new numbers numeric optional ostream queue
        random ranges ratio regex scoped_allocator semaphore set shared_mutex source_location span
        sstream stack stdexcept stop_token streambuf string string_view syncstream system_error
        thread tuple type_traits typeindex typeinfo unordered_map unordered_set utility valarray
        variant vector version)
  string(APPEND every_header "#if __has_include(<${header}>)\n#include <${header}>\n#endif\n")
endforeach()
file(CONFIGURE OUTPUT ${headers_root}/every_header.cpp CONTENT "${every_header}")
set(found_headers "")
set(as_found "")
if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
  set(as_found -fno-canonical-system-headers)  # each header under the folder it was found in
endif()
foreach(options IN ITEMS "-O0" "-O2;-D_FORTIFY_SOURCE=2")
  execute_process(
    COMMAND ${CMAKE_CXX_COMPILER} ${CMAKE_CXX20_STANDARD_COMPILE_OPTION} ${options} ${as_found} -M
            ${headers_root}/every_header.cpp
    RESULT_VARIABLE status OUTPUT_VARIABLE listing ERROR_VARIABLE problem)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "cannot list the headers of the C++ library:\n${problem}")
  endif()
  # A make rule, "every_header.o: every_header.cpp HEADER...", lines joined by backslashes.
  string(REGEX REPLACE "^[^:]*:" "" listing "${listing}")
  string(REGEX REPLACE "[ \t\r\n\\\\]+" ";" listing "${listing}")
  foreach(path IN LISTS listing)
    if(path MATCHES "\\.cpp$" OR path STREQUAL "")
      continue()
    endif()
    cmake_path(SET path NORMALIZE "${path}")
    list(APPEND found_headers "${path}")
  endforeach()
endforeach()
list(REMOVE_DUPLICATES found_headers)

# The standard folders in their order: the C++ library's and the compiler's as they are, any other
# one as its folder of links. Where CMake knows none (Emscripten's compiler names its own inside),
# the compiler's own list.
set(implicit_folders ${CMAKE_CXX_IMPLICIT_INCLUDE_DIRECTORIES})
if(NOT implicit_folders)
  execute_process(COMMAND ${CMAKE_CXX_COMPILER} ${CMAKE_CXX20_STANDARD_COMPILE_OPTION} -E -v -x c++
                          ${headers_root}/every_header.cpp -o ${headers_root}/every_header.i
                  RESULT_VARIABLE status ERROR_VARIABLE listing OUTPUT_QUIET)
  string(REGEX MATCH "#include <\\.\\.\\.> search starts here:(.*)End of search list" listing
         "${listing}")
  string(REGEX REPLACE "[ \t\r\n]+" ";" implicit_folders "${CMAKE_MATCH_1}")
  list(FILTER implicit_folders EXCLUDE REGEX "^$|/SDL$")
endif()
set(standard_folders "")
foreach(folder IN LISTS implicit_folders)
  cmake_path(SET folder NORMALIZE "${folder}")
  list(APPEND standard_folders "${folder}")
endforeach()
set(kelvarine_core_flags -nostdinc)
set(index 0)
foreach(folder IN LISTS standard_folders)
  if(folder MATCHES "/c\\+\\+(/|$)|/lib/gcc(-cross)?/|/lib/clang/")
    list(APPEND kelvarine_core_flags -isystem${folder})
    continue()
  endif()
  set(links ${headers_root}/${index})
  math(EXPR index "${index} + 1")
  file(MAKE_DIRECTORY ${links})
  list(APPEND kelvarine_core_flags -isystem${links})
  foreach(path IN LISTS found_headers)
    # A header belongs to the deepest standard folder holding it.
    set(owner "")
    foreach(candidate IN LISTS standard_folders)
      string(LENGTH "${candidate}" length)
      string(LENGTH "${owner}" owner_length)
      string(FIND "${path}" "${candidate}/" at)
      if(at EQUAL 0 AND length GREATER owner_length)
        set(owner "${candidate}")
      endif()
    endforeach()
    if(owner STREQUAL folder)
      file(RELATIVE_PATH relative ${folder} ${path})
      kelvarine_link(${path} ${links}/${relative})
    endif()
  endforeach()
endforeach()
