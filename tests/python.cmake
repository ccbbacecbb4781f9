# SPDX-License-Identifier: MIT
# The Python the tests run with: one that can import what they use (Pillow, for the pictures).
# The first python3 on PATH may be a shim of a Python manager that does not see Debian's packages,
# so the system's own is tried too.
if(NOT KELVARINE_PYTHON)
  find_program(path_python NAMES python3)
  foreach(candidate IN ITEMS ${path_python} /usr/bin/python3)
    if(EXISTS "${candidate}")
      execute_process(COMMAND "${candidate}" -c "import PIL.Image, PIL.WebPImagePlugin"
                      RESULT_VARIABLE status OUTPUT_QUIET ERROR_QUIET)
      if(status EQUAL 0)
        set(KELVARINE_PYTHON "${candidate}" CACHE FILEPATH "The Python the tests run with")
        break()
      endif()
    endif()
  endforeach()
  unset(path_python CACHE)
endif()
kelvarine_require(KELVARINE_PYTHON "the tests" "need Python 3 with Pillow" "python3 python3-pil"
                  test)
set(Python3_EXECUTABLE ${KELVARINE_PYTHON})
