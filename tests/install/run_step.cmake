# SPDX-License-Identifier: MIT
# run(WHAT COMMAND...): one step of an install check; stops the check with the step's
# output when it fails, and leaves its standard output in `output`.
function(run what)
  execute_process(COMMAND ${ARGN} RESULT_VARIABLE failed OUTPUT_VARIABLE output
                  ERROR_VARIABLE errors)
  if(failed)
    message(FATAL_ERROR "${what} failed:\n${output}${errors}")
  endif()
  message(STATUS "${what}: ok ${output}")
  set(output "${output}" PARENT_SCOPE)
endfunction()
