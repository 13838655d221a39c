# CMake's own FindTIFF, and for a static libtiff (the Windows build's, from
# scripts/mingw-libs.sh) the libraries it was built with, zlib and libjpeg, on TIFF::TIFF,
# so that a program links TIFF::TIFF alone on both platforms.
include(${CMAKE_ROOT}/Modules/FindTIFF.cmake)

if(TARGET TIFF::TIFF AND TIFF_LIBRARY MATCHES "\\.a$" AND NOT TIFF_LIBRARY MATCHES "\\.dll\\.a$")
  find_package(ZLIB REQUIRED)
  find_package(JPEG REQUIRED)
  get_target_property(kobmp_tiff_links TIFF::TIFF INTERFACE_LINK_LIBRARIES)
  if(NOT "ZLIB::ZLIB" IN_LIST kobmp_tiff_links)
    set_property(TARGET TIFF::TIFF APPEND PROPERTY INTERFACE_LINK_LIBRARIES ZLIB::ZLIB JPEG::JPEG)
  endif()
  unset(kobmp_tiff_links)
endif()
