# Runs a command and compares its standard output (and, when given, its
# standard error) with transcripts kept in the repository, and its exit
# status with STATUS (default 0).
#   cmake -DCOMMAND="prog;arg;..." -DEXPECTED=file [-DEXPECTED_ERR=file]
#         [-DSTATUS=n] [-DWORKDIR=dir] -P RunTranscript.cmake
# With the environment variable NBFUNC_UPDATE_TRANSCRIPTS=1 the transcripts
# are rewritten from the actual output instead.
cmake_minimum_required(VERSION 3.25)
if(NOT DEFINED STATUS)
  set(STATUS 0)
endif()
if(NOT DEFINED WORKDIR)
  set(WORKDIR .)
endif()
execute_process(COMMAND ${COMMAND}
  WORKING_DIRECTORY ${WORKDIR}
  OUTPUT_VARIABLE actual_stdout ERROR_VARIABLE actual_stderr RESULT_VARIABLE rc)

if("$ENV{NBFUNC_UPDATE_TRANSCRIPTS}" STREQUAL "1")
  file(WRITE ${EXPECTED} "${actual_stdout}")
  if(DEFINED EXPECTED_ERR)
    file(WRITE ${EXPECTED_ERR} "${actual_stderr}")
  endif()
  message(STATUS "rewrote ${EXPECTED}")
  return()
endif()

set(failed "")
if(NOT rc STREQUAL STATUS)
  string(APPEND failed "exit status ${rc}, expected ${STATUS}\n")
endif()
foreach(stream stdout stderr)
  if("${stream}" STREQUAL "stdout")
    set(file ${EXPECTED})
  elseif(DEFINED EXPECTED_ERR)
    set(file ${EXPECTED_ERR})
  else()
    continue()
  endif()
  file(READ ${file} expected)
  if(NOT "${actual_${stream}}" STREQUAL "${expected}")
    string(RANDOM LENGTH 8 tag)
    set(actual ${CMAKE_CURRENT_BINARY_DIR}/transcript-${tag}.txt)
    file(WRITE ${actual} "${actual_${stream}}")
    execute_process(COMMAND diff -u ${file} ${actual} OUTPUT_VARIABLE difference)
    file(REMOVE ${actual})
    string(APPEND failed "${stream} differs from ${file}:\n${difference}\n")
  endif()
endforeach()
if(failed)
  message(FATAL_ERROR "${failed}standard error was:\n${actual_stderr}")
endif()
