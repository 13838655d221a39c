# SPDX-License-Identifier: MIT
# Installs the build into a fresh prefix, then builds and runs hosts against the
# installed kit alone: a plain C host through pkg-config and through CMake, and a C++
# host (the README's) through CMake with no C++ standard set.
#   cmake -DBUILD_DIR=<build> -DSOURCE_DIR=<tests/install> -DWORK_DIR=<scratch>
#         -DC_COMPILER=<cc> -P check_install.cmake
file(REMOVE_RECURSE ${WORK_DIR})
set(prefix ${WORK_DIR}/prefix)

include(${CMAKE_CURRENT_LIST_DIR}/run_step.cmake)

run("cmake --install" ${CMAKE_COMMAND} --install ${BUILD_DIR} --prefix ${prefix})
foreach(file include/kobmp/kobmp.h include/kobmp/kobmp.hpp include/kobmp/refhost.h
             share/doc/kobmp/host-guide.md share/doc/kobmp/examples/c_host.c
             lib/pkgconfig/kobmp.pc share/doc/kobmp/LICENSE share/doc/kobmp/CHANGELOG.md)
  if(NOT EXISTS ${prefix}/${file})
    message(FATAL_ERROR "the kit lacks ${file}")
  endif()
endforeach()

# kohost's image libraries are the system's: the index names each with its package's
# copyright file.
file(READ ${prefix}/share/doc/kobmp/third-party/index.txt index)
foreach(library zlib libpng libjpeg-turbo giflib libtiff lcms2)
  set(copyright "")
  if(index MATCHES "\n${library} +[^ ]+ +[^ ]+ +([^ ]+)")
    set(copyright ${CMAKE_MATCH_1})
  endif()
  if(NOT copyright OR NOT EXISTS ${copyright})
    message(FATAL_ERROR "the kit's index of image libraries lacks ${library}, or its copyright "
                        "file:\n${index}")
  endif()
endforeach()

# pkg-config from the prefix: the include folder holds kobmp/kobmp.h, the module is there.
set(ENV{PKG_CONFIG_PATH} ${prefix}/lib/pkgconfig)
run("pkg-config --cflags kobmp" pkg-config --cflags kobmp)
string(STRIP "${output}" cflags)
string(REGEX REPLACE "^-I" "" include_dir "${cflags}")
if(NOT cflags MATCHES "^-I" OR NOT EXISTS ${include_dir}/kobmp/kobmp.h)
  message(FATAL_ERROR "pkg-config --cflags kobmp gives '${cflags}', not the kit's include folder")
endif()
run("pkg-config --variable=module kobmp" pkg-config --variable=module kobmp)
string(STRIP "${output}" module)
if(NOT EXISTS ${module})
  message(FATAL_ERROR "pkg-config's module variable '${module}' names no file")
endif()
run("pkg-config --variable=hostcheck kobmp" pkg-config --variable=hostcheck kobmp)
string(STRIP "${output}" hostcheck)
if(NOT EXISTS ${hostcheck})
  message(FATAL_ERROR "pkg-config's hostcheck variable '${hostcheck}' names no file")
endif()

# dlopen lives in libdl on C libraries before glibc 2.34, where a host needs -ldl.
run("pkg-config --libs kobmp" pkg-config --libs kobmp)
string(STRIP "${output}" libs)
if(NOT libs STREQUAL "-ldl")
  message(FATAL_ERROR "pkg-config --libs kobmp gives '${libs}', not -ldl")
endif()

# The C host, compiled by hand with the flags pkg-config gives, and through CMake.
run("the C host with pkg-config's flags"
    ${C_COMPILER} -std=c99 -pedantic -Wall -Wextra -Werror ${cflags}
    ${EXAMPLES_DIR}/c_host/c_host.c -o ${WORK_DIR}/c_host_pc ${libs})
run("the C host (pkg-config build)" ${WORK_DIR}/c_host_pc ${module})
run("configuring the C host" ${CMAKE_COMMAND} -S ${EXAMPLES_DIR}/c_host -B ${WORK_DIR}/c_host
    -DCMAKE_PREFIX_PATH=${prefix} -DCMAKE_BUILD_TYPE=Release)
run("building the C host" ${CMAKE_COMMAND} --build ${WORK_DIR}/c_host)
run("the C host (CMake build)" ${WORK_DIR}/c_host/c_host ${module})

# The README's host project, which sets no C++ standard.
run("configuring the C++ host" ${CMAKE_COMMAND} -S ${EXAMPLES_DIR}/minimal_host -B ${WORK_DIR}/consumer
    -DCMAKE_PREFIX_PATH=${prefix} -DCMAKE_BUILD_TYPE=Release)
run("building the C++ host" ${CMAKE_COMMAND} --build ${WORK_DIR}/consumer)
run("the C++ host" ${WORK_DIR}/consumer/myhost)
if(NOT output MATCHES "loaded back as 2 x 2")
  message(FATAL_ERROR "the C++ host did not round-trip its picture")
endif()

run("the installed kohost" ${prefix}/bin/kohost describe)
if(NOT output MATCHES "version +7\\.3\\.1\\.9")
  message(FATAL_ERROR "the installed kohost does not find the installed module:\n${output}")
endif()
