# SPDX-License-Identifier: MIT
# CMake's own FindTIFF, and for a static libtiff (the Windows build's, from
# scripts/mingw-libs.sh) the libraries it was built with on TIFF::TIFF, so that a program
# links TIFF::TIFF alone on both platforms: those of its codecs, libjpeg and zlib.
#
# TIFF_CODEC_LIBRARIES and TIFF_CODEC_INCLUDE_DIRS: the libraries of the codecs that
# Debian's libtiff has besides JPEG and Deflate (ZSTD, LZMA, WebP, JBIG, LERC, and
# libdeflate for Deflate), where found; on Linux libtiff loads them itself, and a program
# needs them only to ask them their versions. The static libtiff is built without JBIG,
# whose library is under the GPL.
include(${CMAKE_ROOT}/Modules/FindTIFF.cmake)
set(kobmp_tiff_static FALSE)
if(TARGET TIFF::TIFF AND TIFF_LIBRARY MATCHES "\\.a$" AND NOT TIFF_LIBRARY MATCHES "\\.dll\\.a$")
  set(kobmp_tiff_static TRUE)
endif()

# library name|its header. None needs another; LERC is C++, which a C++ program's link
# brings.
set(kobmp_tiff_codecs "Lerc|Lerc_c_api.h" "webp|webp/decode.h" "zstd|zstd.h" "lzma|lzma.h"
                      "jbig|jbig.h" "deflate|libdeflate.h")
set(TIFF_CODEC_LIBRARIES "")
set(TIFF_CODEC_INCLUDE_DIRS "")
foreach(codec IN LISTS kobmp_tiff_codecs)
  string(REPLACE "|" ";" codec "${codec}")
  list(GET codec 0 name)
  list(GET codec 1 header)
  # A path found in an earlier configure may be gone since (a new build of the Windows
  # libraries, one left out): look again.
  foreach(found TIFF_CODEC_${name}_LIBRARY TIFF_CODEC_${name}_INCLUDE_DIR)
    if(${found} AND NOT EXISTS "${${found}}")
      unset(${found} CACHE)
    endif()
  endforeach()
  find_library(TIFF_CODEC_${name}_LIBRARY NAMES ${name})
  find_path(TIFF_CODEC_${name}_INCLUDE_DIR NAMES ${header})
  mark_as_advanced(TIFF_CODEC_${name}_LIBRARY TIFF_CODEC_${name}_INCLUDE_DIR)
  if(TIFF_CODEC_${name}_LIBRARY AND TIFF_CODEC_${name}_INCLUDE_DIR)
    list(APPEND TIFF_CODEC_LIBRARIES ${TIFF_CODEC_${name}_LIBRARY})
    list(APPEND TIFF_CODEC_INCLUDE_DIRS ${TIFF_CODEC_${name}_INCLUDE_DIR})
  elseif(kobmp_tiff_static AND NOT name STREQUAL "jbig")
    message(FATAL_ERROR "the static libtiff ${TIFF_LIBRARY} needs lib${name} and ${header}, "
                        "which are not found; scripts/mingw-libs.sh builds them beside it")
  endif()
endforeach()
list(REMOVE_DUPLICATES TIFF_CODEC_INCLUDE_DIRS)
unset(kobmp_tiff_codecs)

if(kobmp_tiff_static)
  find_package(ZLIB REQUIRED)
  find_package(JPEG REQUIRED)
  get_target_property(kobmp_tiff_links TIFF::TIFF INTERFACE_LINK_LIBRARIES)
  if(NOT "ZLIB::ZLIB" IN_LIST kobmp_tiff_links)
    set_property(TARGET TIFF::TIFF APPEND PROPERTY INTERFACE_LINK_LIBRARIES
                 ${TIFF_CODEC_LIBRARIES} JPEG::JPEG ZLIB::ZLIB)
  endif()
  unset(kobmp_tiff_links)
endif()
unset(kobmp_tiff_static)
