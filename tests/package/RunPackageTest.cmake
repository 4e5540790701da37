# Run by the nbfunc_package test (see CMakeLists.txt next to this file).
# Each failure names what is wrong with the installed package.
set(problems "")
macro(problem text)
  list(APPEND problems "${text}")
endmacro()
function(run)
  cmake_parse_arguments(RUN "" "WHAT;DIR" "COMMAND" ${ARGN})
  execute_process(COMMAND ${RUN_COMMAND} WORKING_DIRECTORY ${RUN_DIR}
    RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "${RUN_WHAT} failed (${rc}):\n${out}\n${err}")
  endif()
  set(run_output "${out}" PARENT_SCOPE)
endfunction()

file(REMOVE_RECURSE ${WORK_DIR})
set(prefix ${WORK_DIR}/prefix)
run(WHAT "cmake --install" DIR ${BUILD_DIR}
    COMMAND ${CMAKE_COMMAND} --install ${BUILD_DIR} --prefix ${prefix})

# The libraries sit in the one lib folder the package names.
file(GLOB_RECURSE configs ${prefix}/*/nbfuncConfig.cmake)
if(NOT configs)
  message(FATAL_ERROR "no nbfuncConfig.cmake installed under ${prefix}")
endif()
list(GET configs 0 config)
cmake_path(GET config PARENT_PATH cmake_dir)       # <lib>/cmake/nbfunc
cmake_path(GET cmake_dir PARENT_PATH cmake_dir)    # <lib>/cmake
cmake_path(GET cmake_dir PARENT_PATH libdir)       # <lib>

foreach(lib nbfunc nbplatform)
  foreach(file lib${lib}.so lib${lib}.so.1 lib${lib}.so.1.0.0
               cmake/${lib}/${lib}Config.cmake cmake/${lib}/${lib}ConfigVersion.cmake
               cmake/${lib}/${lib}Targets.cmake pkgconfig/${lib}.pc)
    if(NOT EXISTS ${libdir}/${file})
      problem("missing ${libdir}/${file}")
    endif()
  endforeach()
  foreach(link lib${lib}.so lib${lib}.so.1)
    if(NOT IS_SYMLINK ${libdir}/${link})
      problem("${link} is not a link to the versioned library")
    endif()
  endforeach()
endforeach()
if(HAVE_TOOL AND NOT EXISTS ${prefix}/bin/nbfunc-host)
  problem("missing ${prefix}/bin/nbfunc-host")
endif()

# Exactly the public headers, under include/nbfunc.
string(REPLACE "," ";" expected "${PUBLIC_HEADERS}")
file(GLOB_RECURSE installed RELATIVE ${prefix}/include/nbfunc ${prefix}/include/nbfunc/*)
list(SORT expected)
list(SORT installed)
set(extra ${installed})
if(expected)
  list(REMOVE_ITEM extra ${expected})
endif()
set(missing ${expected})
if(installed)
  list(REMOVE_ITEM missing ${installed})
endif()
foreach(file IN LISTS extra)
  problem("include/nbfunc/${file} is installed but is not a public header")
endforeach()
foreach(file IN LISTS missing)
  problem("public header ${file} is not installed")
endforeach()

# No installed program or library looks for libraries in the build tree.
file(GLOB_RECURSE files LIST_DIRECTORIES false ${prefix}/*)
foreach(file IN LISTS files)
  if(IS_SYMLINK ${file} OR NOT (file MATCHES "/bin/" OR file MATCHES "\\.so"))
    continue()
  endif()
  execute_process(COMMAND ${READELF} -d ${file} OUTPUT_VARIABLE dyn ERROR_QUIET)
  string(REGEX MATCHALL "\\((RUNPATH|RPATH)\\)[^\n]*" paths "${dyn}")
  foreach(path IN LISTS paths)
    if(path MATCHES "${BUILD_DIR}|${SOURCE_DIR}")
      problem("${file} keeps a run path into the tree: ${path}")
    endif()
  endforeach()
endforeach()

if(problems)
  list(JOIN problems "\n  " text)
  message(FATAL_ERROR "the installed package is not right:\n  ${text}")
endif()

# The installed tool runs from its prefix alone.
if(HAVE_TOOL)
  run(WHAT "installed nbfunc-host" DIR ${WORK_DIR}
      COMMAND ${CMAKE_COMMAND} -E env --unset=LD_LIBRARY_PATH ${prefix}/bin/nbfunc-host userid 12)
  if(NOT run_output MATCHES "real 1")
    message(FATAL_ERROR "installed nbfunc-host userid 12 printed:\n${run_output}")
  endif()
endif()

# The host project, built twice outside the tree.
set(flags "")
if(SANITIZE)
  set(flags "-fsanitize=${SANITIZE}")
endif()
set(ENV{PKG_CONFIG_PATH} ${libdir}/pkgconfig)
foreach(via find_package pkg-config)
  set(dir ${WORK_DIR}/consumer-${via})
  run(WHAT "configuring the consumer (${via})" DIR ${WORK_DIR}
      COMMAND ${CMAKE_COMMAND} -S ${CONSUMER} -B ${dir} -G ${GENERATOR}
              -DCMAKE_CXX_COMPILER=${CXX} -DCMAKE_CXX_FLAGS=${flags}
              -DCMAKE_PREFIX_PATH=${prefix} -DNBFUNC_VIA=${via})
  run(WHAT "building the consumer (${via})" DIR ${WORK_DIR}
      COMMAND ${CMAKE_COMMAND} --build ${dir})
  run(WHAT "running the consumer (${via})" DIR ${dir} COMMAND ${dir}/consumer)
  message(STATUS "consumer through ${via}:\n${run_output}")
endforeach()
