# The image libraries as linked are the versions of the Linux packages: the version that
# each library reports is the upstream part of its package's Debian version, and on
# Windows the index of the libraries built from Debian's sources names the packages'
# Debian versions themselves.
#   cmake -DPROGRAM=<library_versions> [-DRUN=<emulator>] [-DINDEX=<index.txt>]
#         -P check_versions.cmake
set(names zlib libpng libjpeg-turbo giflib libtiff lcms2)
set(packages zlib1g-dev libpng-dev libjpeg62-turbo-dev libgif-dev libtiff-dev liblcms2-dev)

execute_process(COMMAND ${RUN} ${PROGRAM} OUTPUT_VARIABLE printed RESULT_VARIABLE failed)
if(failed)
  message(FATAL_ERROR "${PROGRAM} failed: ${failed}")
endif()
string(REPLACE "\r" "" printed "${printed}")  # the Windows run time's line ends
message(STATUS "linked:\n${printed}")
if(INDEX)
  file(READ ${INDEX} index)
endif()

foreach(name package IN ZIP_LISTS names packages)
  execute_process(COMMAND dpkg-query -W "-f=\${source:Version}" ${package}
                  OUTPUT_VARIABLE debian RESULT_VARIABLE failed)
  if(failed OR debian STREQUAL "")
    message(FATAL_ERROR "dpkg-query finds no ${package}")
  endif()
  # 1:1.2.13.dfsg-1 is zlib 1.2.13: no epoch, no Debian revision, no repacking mark.
  string(REGEX REPLACE "^[0-9]+:" "" upstream "${debian}")
  string(REGEX REPLACE "-[^-]*$" "" upstream "${upstream}")
  string(REGEX REPLACE "[.+~]dfsg.*$" "" upstream "${upstream}")
  if(NOT printed MATCHES "(^|\n)${name} ([^\n]*)" OR NOT CMAKE_MATCH_2 STREQUAL upstream)
    message(FATAL_ERROR "${name} is ${CMAKE_MATCH_2}, but the Linux package ${package} is "
                        "${debian}: ${upstream} expected")
  endif()
  if(INDEX)
    if(NOT index MATCHES "\n${name} +[^ ]+ +([^ ]+) " OR NOT CMAKE_MATCH_1 STREQUAL debian)
      message(FATAL_ERROR "the Windows ${name} was built from Debian's ${CMAKE_MATCH_1}, but the "
                          "Linux package ${package} is ${debian}")
    endif()
  endif()
endforeach()
