# Runs the lua runner and checks its exit code and output streams.
# -DLUA=<runner> -DARGS=<;-list> -DRC=<code> [-DOUT=<stdout>] [-DERR=<stderr>]
execute_process(COMMAND ${LUA} ${ARGS} RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
if(NOT rc EQUAL RC)
  message(FATAL_ERROR "exit code ${rc}, expected ${RC}; stderr: ${err}")
endif()
if(DEFINED OUT AND NOT out STREQUAL "${OUT}")
  message(FATAL_ERROR "stdout [${out}], expected [${OUT}]")
endif()
if(DEFINED ERR AND NOT err STREQUAL "${ERR}")
  message(FATAL_ERROR "stderr [${err}], expected [${ERR}]")
endif()
