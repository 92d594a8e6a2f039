# Runs a program and checks its exit status, its standard output and the
# lines it writes to standard error. OUTPUT is matched against the standard
# output without its leading and trailing white space.
#   cmake -DPROGRAM=path "-DARGS=a;b" -DSTATUS=0 [-DOUTPUT=regex] -DERROR_LINES=n
#         "[-DERROR_MATCH=regex]" -P run_program.cmake
execute_process(COMMAND ${PROGRAM} ${ARGS} RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE err)
message("${PROGRAM} ${ARGS}\n--- exit ${status}\n--- standard output:\n${out}--- standard error:\n${err}")
if(NOT status STREQUAL STATUS)
  message(FATAL_ERROR "exit status ${status}, expected ${STATUS}")
endif()
string(STRIP "${out}" stripped)
if(DEFINED OUTPUT AND NOT stripped MATCHES "${OUTPUT}")
  message(FATAL_ERROR "the standard output does not match '${OUTPUT}'")
endif()
string(REGEX MATCHALL "\n" newlines "${err}")
list(LENGTH newlines lines)
if(NOT lines EQUAL ERROR_LINES)
  message(FATAL_ERROR "${lines} lines on standard error, expected ${ERROR_LINES}")
endif()
if(DEFINED ERROR_MATCH AND NOT err MATCHES "${ERROR_MATCH}")
  message(FATAL_ERROR "the standard error does not match '${ERROR_MATCH}'")
endif()
