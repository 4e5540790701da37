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
#                 [NEEDS_ROOT filter] [SLOW regex]):
# one GoogleTest executable; each of its test cases becomes a CTest test of
# its own, named <subsystem>/<Suite>.<Case> (nbfunc_policy_tests gives
# policy/...), so a skipped case shows as skipped, with its reason in the
# log. Labels: "unit" for plain cases, "sandbox;needs-root" for the
# sandboxed ones, "needs-root" for the cases NEEDS_ROOT names (a GoogleTest
# filter) that need root without a sandbox, and also "slow" for the cases
# whose CTest name matches SLOW (a regular expression). TIMEOUT (default
# 60 s) holds for each case.
# The executable links libnbfunc.so as a host does; INTERNAL links the static
# archive instead, for tests that call internal helpers.
function(nbfunc_add_test name)
  cmake_parse_arguments(ARG "INTERNAL" "TIMEOUT;NEEDS_ROOT;SLOW" "SOURCES;LIBRARIES" ${ARGN})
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

  # Three discoveries, one per kind of case; each list gets its labels from
  # a script CTest reads after the lists (PROPERTIES cannot carry a list).
  set(plain "-${NBFUNC_SANDBOX_FILTER}")
  set(kinds "PLAIN")
  set(PLAIN_filter "${plain}")
  set(PLAIN_labels "unit")
  if(ARG_NEEDS_ROOT)
    string(APPEND PLAIN_filter ":${ARG_NEEDS_ROOT}")
    list(APPEND kinds ROOT)
    set(ROOT_filter "${ARG_NEEDS_ROOT}")
    set(ROOT_labels "needs-root")
  endif()
  list(APPEND kinds SANDBOX)
  set(SANDBOX_filter "${NBFUNC_SANDBOX_FILTER}")
  set(SANDBOX_labels "sandbox;needs-root")

  set(labels ${CMAKE_CURRENT_BINARY_DIR}/${name}_labels.cmake)
  set(script "")
  foreach(kind IN LISTS kinds)
    gtest_discover_tests(${name} TEST_PREFIX "${short}/" TEST_FILTER "${${kind}_filter}"
      DISCOVERY_TIMEOUT 60 DISCOVERY_MODE PRE_TEST TEST_LIST ${name}_${kind}
      PROPERTIES TIMEOUT ${ARG_TIMEOUT})
    string(APPEND script
      "foreach(test IN LISTS ${name}_${kind})\n"
      "  set(labels \"${${kind}_labels}\")\n")
    if(ARG_SLOW)
      string(APPEND script
        "  if(test MATCHES [[${ARG_SLOW}]])\n"
        "    list(APPEND labels slow)\n"
        "  endif()\n")
    endif()
    string(APPEND script
      "  set_tests_properties(\"\${test}\" PROPERTIES LABELS \"\${labels}\")\n"
      "endforeach()\n")
  endforeach()
  file(WRITE ${labels} "${script}")
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES ${labels})
endfunction()

# nbfunc_public_headers(OUT): the public headers of the subsystems built
# (those directly in a subsystem folder; an internal/ folder's never are)
# and the export marker.
function(nbfunc_public_headers out)
  set(result ${PROJECT_SOURCE_DIR}/include/nbfunc_export.h)
  foreach(dir IN LISTS NBFUNC_SUBSYSTEMS)
    file(GLOB headers CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/${dir}/*.h)
    list(SORT headers)
    list(APPEND result ${headers})
  endforeach()
  set(${out} ${result} PARENT_SCOPE)
endfunction()
