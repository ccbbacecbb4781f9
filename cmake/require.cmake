# SPDX-License-Identifier: MIT
# kelvarine_require(FOUND WHO WHAT PACKAGES TIER): stops the configure with one line naming the
# Debian packages to install when FOUND is false, e.g. "the tests need GoogleTest (Debian:
# libgtest-dev); scripts/setup test installs it".
function(kelvarine_require found who what packages tier)
  if(NOT ${found})
    message(FATAL_ERROR "${who} ${what} (Debian: ${packages}); scripts/setup ${tier} installs it")
  endif()
endfunction()
