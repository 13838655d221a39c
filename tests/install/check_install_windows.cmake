# SPDX-License-Identifier: MIT
# The Windows kit: installs the mingw build into a fresh prefix, builds the plain C host
# against it with the same cross compiler, and runs it under wine on the installed DLL.
#   cmake -DBUILD_DIR=<build> -DSOURCE_DIR=<tests/install> -DWORK_DIR=<scratch>
#         -DTOOLCHAIN=<mingw toolchain file> -DWINE_RUN=<wine-run.sh> -P check_install_windows.cmake
file(REMOVE_RECURSE ${WORK_DIR})
set(prefix ${WORK_DIR}/prefix)

include(${CMAKE_CURRENT_LIST_DIR}/run_step.cmake)

run("cmake --install" ${CMAKE_COMMAND} --install ${BUILD_DIR} --prefix ${prefix})
# The image libraries built for kohost.exe: each in the index, with its copyright file.
set(third_party ${prefix}/share/doc/kobmp/third-party)
file(READ ${third_party}/index.txt index)
foreach(library zlib libpng libjpeg-turbo giflib libtiff lcms2)
  if(NOT index MATCHES "\n${library} " OR NOT EXISTS ${third_party}/${library}-copyright.txt)
    message(FATAL_ERROR "the kit's third-party folder lacks ${library}:\n${index}")
  endif()
endforeach()
# The run time every program and the module link statically, and the project's licence.
foreach(file third-party/gcc-mingw-w64-base-copyright.txt
             third-party/mingw-w64-common-copyright.txt LICENSE)
  if(NOT EXISTS ${prefix}/share/doc/kobmp/${file})
    message(FATAL_ERROR "the kit lacks share/doc/kobmp/${file}")
  endif()
endforeach()
# The toolchain looks for packages under the mingw root only, so the package is named.
run("configuring the C host" ${CMAKE_COMMAND} -S ${EXAMPLES_DIR}/c_host -B ${WORK_DIR}/c_host
    -DCMAKE_TOOLCHAIN_FILE=${TOOLCHAIN} -Dkobmp_DIR=${prefix}/lib/cmake/kobmp
    -DCMAKE_BUILD_TYPE=Release)
run("building the C host" ${CMAKE_COMMAND} --build ${WORK_DIR}/c_host)
# wine sees the Linux file system as drive Z:.
string(REPLACE "/" "\\" module "Z:${prefix}/bin/kobmp.dll")
run("the C host under wine" ${WINE_RUN} ${WORK_DIR}/c_host/c_host.exe ${module})
