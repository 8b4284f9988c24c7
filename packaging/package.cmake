# The packages of what `cmake --install` installs: on Windows a ZIP
# (quovalen-<version>-win64.zip), elsewhere the Debian package
# quovalen_<version>_<architecture>.deb.
if(WIN32)
  set(CPACK_GENERATOR ZIP)
  set(CPACK_PACKAGE_NAME quovalen)
  set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
  set(CPACK_SYSTEM_NAME win64)
  set(CPACK_INCLUDE_TOPLEVEL_DIRECTORY ON)
  set(CPACK_STRIP_FILES ON)
  set(QUOVALEN_ZIP_FILE ${CMAKE_BINARY_DIR}/quovalen-${PROJECT_VERSION}-win64.zip)
  include(CPack)
  return()
endif()

if(NOT QUOVALEN_DEB_ARCHITECTURE)
  execute_process(COMMAND dpkg --print-architecture OUTPUT_VARIABLE QUOVALEN_DEB_ARCHITECTURE
                  OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
endif()
set(QUOVALEN_DEB_FILE ${CMAKE_BINARY_DIR}/quovalen_${PROJECT_VERSION}_${QUOVALEN_DEB_ARCHITECTURE}.deb)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME quovalen)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_PACKAGE_CONTACT "Quovalen developers <quovalen@example.org>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "pledge drive bulletins for a dial-up bulletin board")
# The long description, in lines that fit an 80-column terminal.
set(description
  "Quovalen reads a bulletin board's pledge drive, in which callers pledge"
  "money towards registering the shareware door programs the board runs,"
  "from its two binary files QVL.CTL and QVL.DAT, and writes two bulletins"
  "of 78 columns in code page 437 for the board to show its callers: one"
  "with ANSI colour and one plain.")
if(QUOVALEN_HAVE_QVLTOOL)
  list(APPEND description
    "qvltool makes, checks and edits the drive's files as TOML and shows or"
    "renders a bulletin.")
endif()
if(QUOVALEN_HAVE_QVLDOOR)
  list(APPEND description
    "qvldoor is a door in which callers see the bulletin, pledge, and see the"
    "new totals at once, with a ledger of who pledged what.")
endif()
list(APPEND description "The example drive is in /usr/share/doc/quovalen/examples.")
string(JOIN "\n" CPACK_PACKAGE_DESCRIPTION ${description})
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_ARCHITECTURE ${QUOVALEN_DEB_ARCHITECTURE})
set(CPACK_DEBIAN_PACKAGE_SECTION comm)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
if(QUOVALEN_DEB_DEPENDS)
  # dpkg-shlibdeps knows only this host's libraries; a cross build says its own.
  # qvltool and qvldoor use the C++ run-time and its unwinder (quovalen links
  # them in), named once whichever of them the package holds.
  if(QUOVALEN_HAVE_QVLTOOL OR QUOVALEN_HAVE_QVLDOOR)
    string(APPEND QUOVALEN_DEB_DEPENDS ", ${QUOVALEN_DEB_CXX_DEPENDS}")
  endif()
  set(CPACK_DEBIAN_PACKAGE_DEPENDS ${QUOVALEN_DEB_DEPENDS})
else()
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
endif()
if(QUOVALEN_HAVE_QVLTOOL)
  # qvltool loads libansilove for render alone: the everyday commands work
  # without it, so it is recommended, not required.
  set(CPACK_DEBIAN_PACKAGE_RECOMMENDS libansilove1)
endif()
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
set(CPACK_STRIP_FILES ON)
set(CPACK_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
    OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
include(CPack)
