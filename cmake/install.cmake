# SPDX-License-Identifier: MIT
# cmake --install: the module, kohost, the reference host library, the host interface
# headers and a CMake package, so that another project can find_package(kobmp).
# The folders (KOBMP_MODULE_DIR and the others) are set in the top-level file.
include(CMakePackageConfigHelpers)

install(TARGETS kobmp LIBRARY DESTINATION ${KOBMP_MODULE_DIR} RUNTIME DESTINATION ${KOBMP_MODULE_DIR})
# The host checker, loaded in place of the module, so it lies beside it.
install(TARGETS kobmp-hostcheck LIBRARY DESTINATION ${KOBMP_MODULE_DIR} RUNTIME DESTINATION ${KOBMP_MODULE_DIR})
if(TARGET kohost)
  install(TARGETS kohost RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
endif()

# The desktop plug-ins, where their libraries look under the prefix (desktop/ says
# whether each is built): GDK-Pixbuf's loader, whose users then refresh the loaders cache
# (doc/desktop.md), and Qt's image plug-in.
if(TARGET pixbufloader-kobmp)
  install(TARGETS pixbufloader-kobmp LIBRARY DESTINATION ${KOBMP_PIXBUF_LOADER_DIR})
endif()
if(TARGET qkobmp)
  install(TARGETS qkobmp LIBRARY DESTINATION ${KOBMP_QT_PLUGIN_DIR})
endif()

set_target_properties(korefhost PROPERTIES EXPORT_NAME refhost)
# The reference host's header is C++20; a project that sets no standard gets it from here.
target_compile_features(korefhost PUBLIC cxx_std_20)
# The reference host is a static library: the file utilities it uses go with it.
set_target_properties(kobmp_fileutil PROPERTIES EXPORT_NAME fileutil)
install(TARGETS korefhost kobmp_kit kobmp_fileutil kobmp_headers EXPORT kobmpTargets
        ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR})
# The conversion engine (kobmp::convert, <kobmp/convert.h>), beside the module: a private
# library of the kit (lib/kobmp/ on Linux, so no system-wide name or version of it is
# promised; a program links it by the CMake target's full path), bin/ on Windows.
if(TARGET kobmp_convert)
  install(TARGETS kobmp_convert EXPORT kobmpTargets LIBRARY DESTINATION ${KOBMP_MODULE_DIR}
          RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR})
  install(FILES ${PROJECT_SOURCE_DIR}/include/kobmp/convert.h DESTINATION ${KOBMP_HEADER_DIR})
endif()

# A host loads the module with dlopen, which C libraries before glibc 2.34 keep in libdl:
# the headers' target carries it, so that a host linking kobmp::headers needs nothing
# more (on Windows CMAKE_DL_LIBS is empty: LoadLibraryW is in KERNEL32).
target_link_libraries(kobmp_headers INTERFACE ${CMAKE_DL_LIBS})

# The public headers, as they are in include/kobmp/: the C interface, its C++ names and
# the reference host.
install(FILES ${PROJECT_SOURCE_DIR}/include/kobmp/kobmp.h ${PROJECT_SOURCE_DIR}/include/kobmp/kobmp.hpp
              ${PROJECT_SOURCE_DIR}/include/kobmp/refhost.h ${PROJECT_SOURCE_DIR}/include/kobmp/instance.h
        DESTINATION ${KOBMP_HEADER_DIR})

install(EXPORT kobmpTargets NAMESPACE kobmp:: DESTINATION ${CMAKE_INSTALL_LIBDIR}/cmake/kobmp)
configure_package_config_file(${PROJECT_SOURCE_DIR}/cmake/kobmpConfig.cmake.in
  ${PROJECT_BINARY_DIR}/kobmpConfig.cmake
  INSTALL_DESTINATION ${CMAKE_INSTALL_LIBDIR}/cmake/kobmp
  PATH_VARS KOBMP_MODULE_FILE KOBMP_HOSTCHECK_FILE KOBMP_INCLUDE_DIR)
write_basic_package_version_file(${PROJECT_BINARY_DIR}/kobmpConfigVersion.cmake
  VERSION ${PROJECT_VERSION} COMPATIBILITY SameMajorVersion)
install(FILES ${PROJECT_BINARY_DIR}/kobmpConfig.cmake ${PROJECT_BINARY_DIR}/kobmpConfigVersion.cmake
        DESTINATION ${CMAKE_INSTALL_LIBDIR}/cmake/kobmp)

# pkg-config: the include folder, the library dlopen needs and the module's file, relative to the .pc file so that
# the prefix can move.
set(KOBMP_PC_DIR ${CMAKE_INSTALL_LIBDIR}/pkgconfig)
file(RELATIVE_PATH KOBMP_PC_TO_PREFIX /${KOBMP_PC_DIR} /)
string(REGEX REPLACE "/$" "" KOBMP_PC_TO_PREFIX "${KOBMP_PC_TO_PREFIX}")
# Libs: what dlopen needs, as for kobmp::headers above.
set(KOBMP_PC_LIBS "")
foreach(library IN LISTS CMAKE_DL_LIBS)
  string(APPEND KOBMP_PC_LIBS " -l${library}")
endforeach()
string(STRIP "${KOBMP_PC_LIBS}" KOBMP_PC_LIBS)
configure_file(${PROJECT_SOURCE_DIR}/cmake/kobmp.pc.in ${PROJECT_BINARY_DIR}/kobmp.pc @ONLY)
install(FILES ${PROJECT_BINARY_DIR}/kobmp.pc DESTINATION ${KOBMP_PC_DIR})

# kohost's man page, kohost.1, made from its manual by scripts/make-manpage.py at build
# time, for `man kohost`.
if(TARGET kohost)
  find_program(KOBMP_MANPAGE_PYTHON NAMES python3 PATHS /usr/bin NO_DEFAULT_PATH)
  if(KOBMP_MANPAGE_PYTHON)
    add_custom_command(OUTPUT ${PROJECT_BINARY_DIR}/kohost.1
      COMMAND ${KOBMP_MANPAGE_PYTHON} ${PROJECT_SOURCE_DIR}/scripts/make-manpage.py
              ${PROJECT_SOURCE_DIR}/doc/kohost.md ${PROJECT_BINARY_DIR}/kohost.1 ${PROJECT_VERSION}
      DEPENDS ${PROJECT_SOURCE_DIR}/scripts/make-manpage.py ${PROJECT_SOURCE_DIR}/doc/kohost.md
      COMMENT "kohost.1 from doc/kohost.md")
    add_custom_target(kohost_manpage ALL DEPENDS ${PROJECT_BINARY_DIR}/kohost.1)
    install(FILES ${PROJECT_BINARY_DIR}/kohost.1 DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
  endif()
endif()

# The host guide (what each ko_call service must do) and kohost's manual.
install(FILES ${PROJECT_SOURCE_DIR}/doc/host-guide.md ${PROJECT_SOURCE_DIR}/doc/kohost.md
              ${PROJECT_SOURCE_DIR}/doc/convert.md
        DESTINATION ${CMAKE_INSTALL_DOCDIR})
# The examples: a complete host in plain C and a minimal one on the reference host (the
# ones the kit's tests build against the installed kit), a Python script and a kohost batch.
install(FILES ${PROJECT_SOURCE_DIR}/examples/c_host/c_host.c
              ${PROJECT_SOURCE_DIR}/examples/minimal_host/minimal_host.cpp
              ${PROJECT_SOURCE_DIR}/examples/python/bmp_arrays.py
              ${PROJECT_SOURCE_DIR}/examples/kohost/convert_folder.sh
              ${PROJECT_SOURCE_DIR}/tests/hostcheck/c_host_check.c
        DESTINATION ${CMAKE_INSTALL_DOCDIR}/examples)

# The project's licence and its changes, beside the manuals.
install(FILES ${PROJECT_SOURCE_DIR}/LICENSE ${PROJECT_SOURCE_DIR}/CHANGELOG.md
        DESTINATION ${CMAKE_INSTALL_DOCDIR})

# The image libraries kohost reads and writes pictures with, in third-party/index.txt
# beside the host guide. Windows: the static builds from Debian's sources that kohost.exe
# carries, each with its Debian version and copyright file. Linux: kohost uses the
# system's libraries, whose packages keep their own copyright files; the index says so.
if(WIN32 AND TARGET kohost AND KOBMP_MINGW_LIBS)
  install(DIRECTORY ${KOBMP_MINGW_LIBS}/share/doc/third-party/
          DESTINATION ${CMAKE_INSTALL_DOCDIR}/third-party)
endif()
# The unpacked Windows kit's first page.
if(WIN32)
  install(FILES ${PROJECT_SOURCE_DIR}/cmake/README-windows.txt DESTINATION . RENAME README.txt)
endif()
# Every Windows program and the module link mingw-w64's run time statically: GCC's C++
# and support libraries, winpthreads and the C run time's startup code.
if(WIN32)
  foreach(runtime IN ITEMS gcc-mingw-w64-base mingw-w64-common)
    if(EXISTS /usr/share/doc/${runtime}/copyright)
      install(FILES /usr/share/doc/${runtime}/copyright RENAME ${runtime}-copyright.txt
              DESTINATION ${CMAKE_INSTALL_DOCDIR}/third-party)
    endif()
  endforeach()
elseif(TARGET kohost)
  # Written when the kit is installed, with the packages then installed.
  install(CODE "include(${CMAKE_CURRENT_LIST_DIR}/system-libraries.cmake)
    kobmp_write_system_library_index(\"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_DOCDIR}/third-party/index.txt\")")
endif()
