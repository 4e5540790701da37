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

# The GoogleTest filter of the test cases that run their code in a forked,
# chrooted child with its own mount namespace (tests/support/ChrootSandbox.h).
# They need root and skip elsewhere; scripts/memcheck.sh leaves them out.
set(NBFUNC_SANDBOX_FILTER "*Sandbox*:*InNamespace*:*Chroot*")

# nbfunc_add_test(NAME [INTERNAL] SOURCES... [LIBRARIES...] [TIMEOUT s]
#                 [NEEDS_ROOT filter]):
# one GoogleTest executable; each of its test cases becomes a CTest test of
# its own, named <subsystem>/<Suite>.<Case> (nbfunc_policy_tests gives
# policy/...), so a skipped case shows as skipped. Labels: "unit" for plain
# cases, "sandbox;needs-root" for the sandboxed ones, "needs-root" for the
# cases NEEDS_ROOT names (a GoogleTest filter) that need root without a
# sandbox. TIMEOUT (default 60 s) holds for each case.
# The executable links libnbfunc.so as a host does; INTERNAL links the static
# archive instead, for tests that call internal helpers.
function(nbfunc_add_test name)
  cmake_parse_arguments(ARG "INTERNAL" "TIMEOUT;NEEDS_ROOT" "SOURCES;LIBRARIES" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  if(ARG_INTERNAL)
    set(lib nbfunc_internal)
  else()
    set(lib nbfunc)
  endif()
  target_link_libraries(${name} PRIVATE ${lib} nbfunc_test_support GTest::gmock GTest::gtest_main ${ARG_LIBRARIES})
  if(NOT ARG_TIMEOUT)
    set(ARG_TIMEOUT 60)
  endif()
  string(REGEX REPLACE "^nbfunc_(.*)_tests$" "\\1" short ${name})

  set(plain "-${NBFUNC_SANDBOX_FILTER}")
  if(ARG_NEEDS_ROOT)
    string(APPEND plain ":${ARG_NEEDS_ROOT}")
    gtest_discover_tests(${name} TEST_PREFIX "${short}/" TEST_FILTER "${ARG_NEEDS_ROOT}"
      DISCOVERY_TIMEOUT 60 DISCOVERY_MODE PRE_TEST
      PROPERTIES TIMEOUT ${ARG_TIMEOUT} LABELS "needs-root")
  endif()
  gtest_discover_tests(${name} TEST_PREFIX "${short}/" TEST_FILTER "${plain}"
    DISCOVERY_TIMEOUT 60 DISCOVERY_MODE PRE_TEST
    PROPERTIES TIMEOUT ${ARG_TIMEOUT} LABELS "unit")
  gtest_discover_tests(${name} TEST_PREFIX "${short}/" TEST_FILTER "${NBFUNC_SANDBOX_FILTER}"
    DISCOVERY_TIMEOUT 60 DISCOVERY_MODE PRE_TEST TEST_LIST ${name}_SANDBOXED
    PROPERTIES TIMEOUT ${ARG_TIMEOUT})
  # PROPERTIES cannot carry a list, so the two labels are set once the
  # cases are known, by a script CTest reads after the discovered list.
  set(labels ${CMAKE_CURRENT_BINARY_DIR}/${name}_labels.cmake)
  file(WRITE ${labels}
    "foreach(test IN LISTS ${name}_SANDBOXED)\n"
    "  set_tests_properties(\"\${test}\" PROPERTIES LABELS \"sandbox;needs-root\")\n"
    "endforeach()\n")
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES ${labels})
endfunction()
