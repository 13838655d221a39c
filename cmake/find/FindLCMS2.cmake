# SPDX-License-Identifier: MIT
# LittleCMS 2, for which CMake has no module: LCMS2::LCMS2, LCMS2_FOUND and LCMS2_VERSION.
# Debian's liblcms2-dev on Linux; on Windows the static build of scripts/mingw-libs.sh,
# which needs no other library.
find_path(LCMS2_INCLUDE_DIR NAMES lcms2.h)
find_library(LCMS2_LIBRARY NAMES lcms2 liblcms2)

if(LCMS2_INCLUDE_DIR AND EXISTS ${LCMS2_INCLUDE_DIR}/lcms2.h)
  # LCMS_VERSION is major * 1000 + minor * 10: 2140 for 2.14.
  file(STRINGS ${LCMS2_INCLUDE_DIR}/lcms2.h lcms2_version_line
       REGEX "^#define[ \t]+LCMS_VERSION[ \t]+[0-9]+")
  string(REGEX REPLACE ".*LCMS_VERSION[ \t]+([0-9]+).*" "\\1" lcms2_version "${lcms2_version_line}")
  math(EXPR lcms2_major "${lcms2_version} / 1000")
  math(EXPR lcms2_minor "${lcms2_version} % 1000 / 10")
  set(LCMS2_VERSION ${lcms2_major}.${lcms2_minor})
  unset(lcms2_version_line)
  unset(lcms2_version)
endif()

include(FindPackageHandleStandardArgs)
find_package_handle_standard_args(LCMS2 REQUIRED_VARS LCMS2_LIBRARY LCMS2_INCLUDE_DIR
                                  VERSION_VAR LCMS2_VERSION)
mark_as_advanced(LCMS2_INCLUDE_DIR LCMS2_LIBRARY)

if(LCMS2_FOUND AND NOT TARGET LCMS2::LCMS2)
  add_library(LCMS2::LCMS2 UNKNOWN IMPORTED)
  set_target_properties(LCMS2::LCMS2 PROPERTIES IMPORTED_LOCATION ${LCMS2_LIBRARY}
                        INTERFACE_INCLUDE_DIRECTORIES ${LCMS2_INCLUDE_DIR})
endif()
