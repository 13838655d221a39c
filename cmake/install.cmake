# cmake --install: the module, kohost, the reference host library, the host interface
# headers and a CMake package, so that another project can find_package(kobmp).
# The folders (KOBMP_MODULE_DIR and the others) are set in the top-level file.
include(CMakePackageConfigHelpers)

install(TARGETS kobmp LIBRARY DESTINATION ${KOBMP_MODULE_DIR} RUNTIME DESTINATION ${KOBMP_MODULE_DIR})
if(TARGET kohost)
  install(TARGETS kohost RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
endif()

add_library(kobmp_headers INTERFACE)
# Hosts include the headers as <kobmp/...>: the folder above kobmp/ goes on the path.
target_include_directories(kobmp_headers INTERFACE
  $<BUILD_INTERFACE:${CMAKE_SOURCE_DIR}/include> $<INSTALL_INTERFACE:${CMAKE_INSTALL_INCLUDEDIR}>)
set_target_properties(kobmp_headers PROPERTIES EXPORT_NAME headers)
set_target_properties(korefhost PROPERTIES EXPORT_NAME refhost)
target_link_libraries(korefhost INTERFACE kobmp_headers)
# The reference host's header is C++20; a project that sets no standard gets it from here.
target_compile_features(korefhost PUBLIC cxx_std_20)
install(TARGETS korefhost kobmp_headers EXPORT kobmpTargets
        ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR})

# The C interface, its C++ names, and the reference host's two public headers, side by
# side in include/kobmp/.
install(FILES ${CMAKE_SOURCE_DIR}/include/kobmp/kobmp.h ${CMAKE_SOURCE_DIR}/include/kobmp/kobmp.hpp
              ${CMAKE_SOURCE_DIR}/refhost/atomic_file.h
        DESTINATION ${KOBMP_HEADER_DIR})
install(FILES ${CMAKE_SOURCE_DIR}/refhost/ref_host.h DESTINATION ${KOBMP_HEADER_DIR} RENAME refhost.h)

install(EXPORT kobmpTargets NAMESPACE kobmp:: DESTINATION ${CMAKE_INSTALL_LIBDIR}/cmake/kobmp)
configure_package_config_file(${CMAKE_SOURCE_DIR}/cmake/kobmpConfig.cmake.in
  ${CMAKE_BINARY_DIR}/kobmpConfig.cmake
  INSTALL_DESTINATION ${CMAKE_INSTALL_LIBDIR}/cmake/kobmp
  PATH_VARS KOBMP_MODULE_FILE KOBMP_INCLUDE_DIR)
write_basic_package_version_file(${CMAKE_BINARY_DIR}/kobmpConfigVersion.cmake
  VERSION ${PROJECT_VERSION} COMPATIBILITY SameMajorVersion)
install(FILES ${CMAKE_BINARY_DIR}/kobmpConfig.cmake ${CMAKE_BINARY_DIR}/kobmpConfigVersion.cmake
        DESTINATION ${CMAKE_INSTALL_LIBDIR}/cmake/kobmp)

# pkg-config: the include folder and the module's file, relative to the .pc file so that
# the prefix can move.
set(KOBMP_PC_DIR ${CMAKE_INSTALL_LIBDIR}/pkgconfig)
file(RELATIVE_PATH KOBMP_PC_TO_PREFIX /${KOBMP_PC_DIR} /)
string(REGEX REPLACE "/$" "" KOBMP_PC_TO_PREFIX "${KOBMP_PC_TO_PREFIX}")
configure_file(${CMAKE_SOURCE_DIR}/cmake/kobmp.pc.in ${CMAKE_BINARY_DIR}/kobmp.pc @ONLY)
install(FILES ${CMAKE_BINARY_DIR}/kobmp.pc DESTINATION ${KOBMP_PC_DIR})

# The host guide: what each ko_call service must do.
install(FILES ${CMAKE_SOURCE_DIR}/doc/host-guide.md DESTINATION ${CMAKE_INSTALL_DOCDIR})
# A complete host in plain C, the one the kit's tests build against the installed kit.
install(FILES ${CMAKE_SOURCE_DIR}/tests/install/c_host/c_host.c DESTINATION ${CMAKE_INSTALL_DOCDIR}/examples)

# Windows: the image libraries built from Debian's sources for kohost.exe, each with its
# Debian version and copyright file (the index lists them), beside the host guide.
if(WIN32 AND TARGET kohost AND KOBMP_MINGW_LIBS)
  install(DIRECTORY ${KOBMP_MINGW_LIBS}/share/doc/third-party/
          DESTINATION ${CMAKE_INSTALL_DOCDIR}/third-party)
endif()
