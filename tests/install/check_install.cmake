# Installs the build into a fresh prefix, then builds and runs a small host project
# against the installed kit alone.
#   cmake -DBUILD_DIR=<build> -DSOURCE_DIR=<consumer source> -DWORK_DIR=<scratch> -P check_install.cmake
file(REMOVE_RECURSE ${WORK_DIR})
set(prefix ${WORK_DIR}/prefix)
execute_process(COMMAND ${CMAKE_COMMAND} --install ${BUILD_DIR} --prefix ${prefix}
                RESULT_VARIABLE failed)
if(failed)
  message(FATAL_ERROR "cmake --install failed")
endif()
execute_process(COMMAND ${CMAKE_COMMAND} -S ${SOURCE_DIR} -B ${WORK_DIR}/consumer
                        -DCMAKE_PREFIX_PATH=${prefix} -DCMAKE_BUILD_TYPE=Release
                RESULT_VARIABLE failed)
if(failed)
  message(FATAL_ERROR "the consumer project does not configure against the installed kit")
endif()
execute_process(COMMAND ${CMAKE_COMMAND} --build ${WORK_DIR}/consumer RESULT_VARIABLE failed)
if(failed)
  message(FATAL_ERROR "the consumer project does not build against the installed kit")
endif()
execute_process(COMMAND ${WORK_DIR}/consumer/minimal_host RESULT_VARIABLE failed
                OUTPUT_VARIABLE output)
message(STATUS "${output}")
if(failed)
  message(FATAL_ERROR "the minimal host failed")
endif()
if(NOT output MATCHES "loaded back as 2 x 2")
  message(FATAL_ERROR "the minimal host did not round-trip its picture")
endif()
execute_process(COMMAND ${prefix}/bin/kohost describe RESULT_VARIABLE failed OUTPUT_VARIABLE output)
if(failed OR NOT output MATCHES "version +7\\.3\\.1\\.9")
  message(FATAL_ERROR "the installed kohost does not find the installed module:\n${output}")
endif()
