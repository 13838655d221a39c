# SPDX-License-Identifier: MIT
# The image libraries as linked are the upstream releases of the Linux packages: the
# version that each library reports is the upstream part of its package's Debian
# version, and on Windows the index of the libraries built from Debian's sources names
# the Debian version built and the Linux package's, as installed now.
#   cmake -DPROGRAM=<library_versions> [-DRUN=<emulator>] [-DINDEX=<index.txt>]
#         [-DWITHOUT=<a library the build leaves out>] -P check_versions.cmake
set(names zlib libpng libjpeg-turbo giflib libtiff lcms2 libzstd liblzma libwebp jbigkit lerc
          libdeflate)
set(packages zlib1g-dev libpng-dev libjpeg62-turbo-dev libgif-dev libtiff-dev liblcms2-dev
             libzstd-dev liblzma-dev libwebp-dev libjbig-dev liblerc-dev libdeflate-dev)

execute_process(COMMAND ${RUN} ${PROGRAM} OUTPUT_VARIABLE printed RESULT_VARIABLE failed)
if(failed)
  message(FATAL_ERROR "${PROGRAM} failed: ${failed}")
endif()
string(REPLACE "\r" "" printed "${printed}")  # the Windows run time's line ends
message(STATUS "linked:\n${printed}")
if(INDEX)
  file(READ ${INDEX} index)
endif()

# 1:1.2.13.dfsg-1 is zlib 1.2.13, 4.0.0+ds-2 lerc 4.0.0: no epoch, no Debian revision, no
# repacking mark.
function(upstream_of out version)
  string(REGEX REPLACE "^[0-9]+:" "" version "${version}")
  string(REGEX REPLACE "-[^-]*$" "" version "${version}")
  string(REGEX REPLACE "[.+~](dfsg|ds).*$" "" version "${version}")
  set(${out} ${version} PARENT_SCOPE)
endfunction()

foreach(name package IN ZIP_LISTS names packages)
  if(name STREQUAL "${WITHOUT}")
    if(printed MATCHES "(^|\n)${name} ")
      message(FATAL_ERROR "${name} is linked, but this build should leave it out")
    endif()
    continue()
  endif()
  execute_process(COMMAND dpkg-query -W "-f=\${source:Version}" ${package}
                  OUTPUT_VARIABLE debian RESULT_VARIABLE failed)
  if(failed OR debian STREQUAL "")
    message(FATAL_ERROR "dpkg-query finds no ${package}")
  endif()
  upstream_of(upstream "${debian}")
  if(NOT printed MATCHES "(^|\n)${name} ([^\n]*)" OR NOT CMAKE_MATCH_2 STREQUAL upstream)
    message(FATAL_ERROR "${name} is ${CMAKE_MATCH_2}, but the Linux package ${package} is "
                        "${debian}: ${upstream} expected")
  endif()
  # The index names the version built and the Linux package's: the same upstream
  # release, and the Linux version the one installed now.
  if(INDEX)
    if(NOT index MATCHES "\n${name} +[^ ]+ +([^ ]+) +([^ ]+) ")
      message(FATAL_ERROR "the index of the Windows libraries has no line for ${name}")
    endif()
    set(built ${CMAKE_MATCH_1})
    if(NOT CMAKE_MATCH_2 STREQUAL debian)
      message(FATAL_ERROR "the Windows ${name} was built for the Linux package ${CMAKE_MATCH_2}, "
                          "but ${package} is ${debian} now")
    endif()
    upstream_of(built_upstream "${built}")
    if(NOT built_upstream STREQUAL upstream)
      message(FATAL_ERROR "the Windows ${name} was built from Debian's ${built}, another upstream "
                          "release than the Linux package ${package} ${debian}")
    endif()
    if(NOT built STREQUAL debian)
      message(STATUS "${name}: built from Debian's ${built}; the Linux package is ${debian}")
    endif()
  endif()
endforeach()
