# SPDX-License-Identifier: MIT
# Builds the host project that pulls kobmp in with add_subdirectory, and runs its host.
#   cmake -DKOBMP_SOURCE_DIR=<kobmp> -DSOURCE_DIR=<tests/install> -DWORK_DIR=<scratch>
#         -P check_subproject.cmake
file(REMOVE_RECURSE ${WORK_DIR})
include(${CMAKE_CURRENT_LIST_DIR}/run_step.cmake)

run("configuring the vendoring host" ${CMAKE_COMMAND} -S ${SOURCE_DIR}/subproject -B ${WORK_DIR}
    -DKOBMP_SOURCE_DIR=${KOBMP_SOURCE_DIR} -DCMAKE_BUILD_TYPE=Release)
run("building the vendoring host" ${CMAKE_COMMAND} --build ${WORK_DIR} --target myhost)
run("the vendoring host" ${WORK_DIR}/myhost)
if(NOT output MATCHES "loaded back as 2 x 2")
  message(FATAL_ERROR "the vendoring host did not round-trip its picture")
endif()
