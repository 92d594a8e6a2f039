# Installs the build into a fresh prefix and loads the installed library from
# there: it finds its drivers folder and the simulated camera's module beside
# itself, and counts the cameras of TARVEX_SIM. The installed tool runs too.
#   cmake -DBUILD=dir -DPREFIX=dir -DLOADER=path -DLIBDIR=lib -DBINDIR=bin -P installed_prefix.cmake
file(REMOVE_RECURSE ${PREFIX})
execute_process(COMMAND ${CMAKE_COMMAND} --install ${BUILD} --prefix ${PREFIX}
                RESULT_VARIABLE status OUTPUT_QUIET)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "cmake --install failed")
endif()
set(ENV{TARVEX_SIM} 2)
set(ENV{TARVEX_DRIVERS})
execute_process(COMMAND ${LOADER} ${PREFIX}/${LIBDIR}/libtarvex.so --expect 2
                RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE err)
message("installed library: ${out}${err}")
if(NOT status EQUAL 0)
  message(FATAL_ERROR "the installed library did not count the 2 cameras of TARVEX_SIM")
endif()
if(EXISTS ${PREFIX}/${BINDIR}/tarvex)
  execute_process(COMMAND ${PREFIX}/${BINDIR}/tarvex list --json
                  RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE err)
  message("installed tool: ${out}${err}")
  if(NOT status EQUAL 0 OR NOT out MATCHES "\"count\":2")
    message(FATAL_ERROR "the installed tool did not list the 2 cameras of TARVEX_SIM")
  endif()
endif()
