# Helpers shared by the subsystem folders.

# nbfunc_sources(FILES...): adds a subsystem's sources to the library.
function(nbfunc_sources)
  target_sources(nbfunc_objects PRIVATE ${ARGN})
endfunction()

# nbfunc_exports(FILE): FILE lists, one per line, the mangled names of the
# symbols a subsystem exports ('#' starts a comment). The lists of all
# subsystems together make the linker's version script and the expected
# dynamic symbol table.
function(nbfunc_exports file)
  get_filename_component(path ${file} ABSOLUTE)
  set_property(GLOBAL APPEND PROPERTY NBFUNC_EXPORT_FILES ${path})
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${path})
endfunction()

# Writes the version script from the collected lists and links it into target.
function(nbfunc_finish_exports target)
  get_property(files GLOBAL PROPERTY NBFUNC_EXPORT_FILES)
  set(symbols "")
  foreach(file IN LISTS files)
    file(STRINGS ${file} lines)
    foreach(line IN LISTS lines)
      string(REGEX REPLACE "#.*$" "" line "${line}")
      string(STRIP "${line}" line)
      if(line)
        list(APPEND symbols ${line})
      endif()
    endforeach()
  endforeach()
  list(SORT symbols)
  list(REMOVE_DUPLICATES symbols)

  set(script "{\n  global:\n")
  foreach(symbol IN LISTS symbols)
    string(APPEND script "    ${symbol};\n")
  endforeach()
  string(APPEND script "  local:\n    *;\n};\n")
  set(map ${CMAKE_BINARY_DIR}/nbfunc.map)
  file(CONFIGURE OUTPUT ${map} CONTENT "${script}")
  list(JOIN symbols "\n" expected)
  file(CONFIGURE OUTPUT ${CMAKE_BINARY_DIR}/nbfunc-symbols.txt CONTENT "${expected}\n")

  target_link_options(${target} PRIVATE "LINKER:--version-script=${map}")
  if(NOT NBFUNC_SANITIZE)
    # Every symbol the library uses must come from a library it links.
    target_link_options(${target} PRIVATE "LINKER:--no-undefined")
  endif()
  set_property(TARGET ${target} APPEND PROPERTY LINK_DEPENDS ${map})
endfunction()

# nbfunc_add_test(NAME [INTERNAL] SOURCES... [LIBRARIES...] [TIMEOUT s]):
# one GoogleTest executable registered with CTest under NAME. It links
# libnbfunc.so as a host does; INTERNAL links the static archive instead,
# for tests that call internal helpers.
function(nbfunc_add_test name)
  cmake_parse_arguments(ARG "INTERNAL" "TIMEOUT" "SOURCES;LIBRARIES" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  if(ARG_INTERNAL)
    set(lib nbfunc_internal)
  else()
    set(lib nbfunc)
  endif()
  target_link_libraries(${name} PRIVATE ${lib} nbfunc_test_support GTest::gmock GTest::gtest_main ${ARG_LIBRARIES})
  add_test(NAME ${name} COMMAND ${name})
  if(NOT ARG_TIMEOUT)
    set(ARG_TIMEOUT 300)
  endif()
  set_tests_properties(${name} PROPERTIES TIMEOUT ${ARG_TIMEOUT})
endfunction()
