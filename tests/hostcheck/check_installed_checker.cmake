# SPDX-License-Identifier: MIT
# The kit carries the checker beside the module, and the installed checker runs: the
# kit's plain C host passes it.
#   cmake -DBUILD_DIR=<build> -DWORK_DIR=<scratch> -DMODULE_DIR=<the module's folder in
#         the prefix> -DSUFFIX=<.so or .dll> -DHOST=<c_host_check> [-DWINE_RUN=<wine-run.sh>]
#         -P check_installed_checker.cmake
file(REMOVE_RECURSE ${WORK_DIR})
include(${CMAKE_CURRENT_LIST_DIR}/../install/run_step.cmake)

run("cmake --install" ${CMAKE_COMMAND} --install ${BUILD_DIR} --prefix ${WORK_DIR})
set(checker ${WORK_DIR}/${MODULE_DIR}/kobmp-hostcheck${SUFFIX})
foreach(file ${WORK_DIR}/${MODULE_DIR}/kobmp${SUFFIX} ${checker})
  if(NOT EXISTS ${file})
    message(FATAL_ERROR "the kit lacks ${file}")
  endif()
endforeach()
if(WINE_RUN)
  # wine sees the Linux file system as drive Z:.
  string(REPLACE "/" "\\" checker "Z:${checker}")
  run("the C host on the installed checker, under wine" ${WINE_RUN} ${HOST} ${checker})
else()
  run("the C host on the installed checker" ${HOST} ${checker})
endif()
