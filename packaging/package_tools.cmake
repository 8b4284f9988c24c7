# The programs the Debian package's workflow runs beyond the build: cpack's
# dpkg-shlibdeps and file (for the package's dependencies; a cross build names
# its own) and the package test's lintian. A machine set up for the build
# alone lacks them, and cpack would stop late, in its own words: the configure
# stops at once instead, naming what is missing and the command that installs
# it. Looked for on every configure, so installing them is enough.
#
# Included by a configure of a package preset, or run on its own:
#   cmake [-DQUOVALEN_CROSS=ON] -P packaging/package_tools.cmake
function(quovalen_require_package_tools cross)
  # program|the Debian package that has it
  set(wanted "lintian|lintian")
  set(install_set package)
  if(cross)
    set(install_set arm64)
  else()
    list(PREPEND wanted "file|file" "dpkg-shlibdeps|dpkg-dev")
  endif()
  set(missing "")
  set(packages "")
  foreach(tool IN LISTS wanted)
    string(REPLACE "|" ";" tool "${tool}")
    list(GET tool 0 program)
    list(GET tool 1 package)
    find_program(found_${program} ${program} NO_CACHE)
    if(NOT found_${program})
      list(APPEND missing "${program}")
      list(APPEND packages "${package}")
    endif()
  endforeach()
  if(NOT missing)
    return()
  endif()
  list(LENGTH missing count)
  list(POP_BACK missing last)
  if(count EQUAL 1)
    set(said "${last}, which is missing here: `scripts/install-deps ${install_set}` installs it")
  else()
    list(JOIN missing ", " first)
    set(said "${first} and ${last}, which are missing here: `scripts/install-deps ${install_set}` installs them")
  endif()
  list(JOIN packages " " packages)
  message(FATAL_ERROR "The Debian package's workflow needs ${said} (Debian packages: ${packages})")
endfunction()

if(CMAKE_SCRIPT_MODE_FILE)
  quovalen_require_package_tools("${QUOVALEN_CROSS}")
else()
  quovalen_require_package_tools("${CMAKE_CROSSCOMPILING}")
endif()
