# Run by the nbfunc_build_lists test: configures the whole tree once more in
# a scratch folder with every part switched on (fuzz targets with clang,
# benchmarks), so that the lists CMake writes cover every target, then
# compares them with Android.bp (cmake/check_build_lists.py names each
# difference). Where the fuzz targets or the benchmarks cannot be configured
# on this machine they are left out and named, and the test shows as
# skipped.
#
#   cmake -DSOURCE_DIR=... -DWORK_DIR=... -DGENERATOR=... -DPYTHON=...
#         -P CheckBuildLists.cmake
file(REMOVE_RECURSE ${WORK_DIR})
set(lists ${WORK_DIR}/nbfunc-build-lists.json)
set(common -S ${SOURCE_DIR} -B ${WORK_DIR} -G ${GENERATOR}
    -DNBFUNC_BUILD_TESTS=ON -DNBFUNC_BUILD_TOOLS=ON)
find_program(CLANGXX clang++)
find_program(CLANG clang)
set(full ${common} -DNBFUNC_BUILD_BENCH=ON)
if(CLANGXX AND CLANG)
  list(APPEND full -DNBFUNC_BUILD_FUZZ=ON -DCMAKE_CXX_COMPILER=${CLANGXX} -DCMAKE_C_COMPILER=${CLANG})
endif()
execute_process(COMMAND ${CMAKE_COMMAND} ${full}
  RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
if(NOT rc EQUAL 0)
  string(REGEX MATCH "CMake Error[^\n]*\n[^\n]*\n[^\n]*" why "${err}")
  message(STATUS "configuring with the benchmarks and fuzz targets failed; checking without them:\n${why}")
  file(REMOVE_RECURSE ${WORK_DIR})
  execute_process(COMMAND ${CMAKE_COMMAND} ${common}
    RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "configuring ${SOURCE_DIR} failed:\n${err}")
  endif()
endif()
if(NOT CLANGXX OR NOT CLANG)
  message(STATUS "clang is not installed: the fuzz targets are not configured")
endif()
execute_process(COMMAND ${PYTHON} ${SOURCE_DIR}/cmake/check_build_lists.py
                        ${SOURCE_DIR}/Android.bp ${lists} ${SOURCE_DIR}
  RESULT_VARIABLE rc)
file(REMOVE_RECURSE ${WORK_DIR})
if(rc EQUAL 77)
  # CTest shows the test as skipped on this line (SKIP_REGULAR_EXPRESSION).
  message("Android.bp is only partly checked: the modules named above were not")
elseif(NOT rc EQUAL 0)
  message(FATAL_ERROR "Android.bp and the CMake build differ (each difference is named above)")
endif()
