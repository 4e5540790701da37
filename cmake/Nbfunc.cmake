# Helpers shared by the subsystem folders.

# nbfunc_sources(FILES...): adds a subsystem's sources to the library.
function(nbfunc_sources)
  target_sources(nbfunc_objects PRIVATE ${ARGN})
endfunction()

# nbfunc_stateless_sources(FILES...): adds library sources that keep no
# state of their own (no static or global variable, constants aside). They
# are part of the library and also of the archive nbfunc_stateless, which
# the host tool links beside libnbfunc.so.
function(nbfunc_stateless_sources)
  target_sources(nbfunc_stateless_objects PRIVATE ${ARGN})
endfunction()

# The stricter warnings the library's own sources meet, and those only clang
# has. The device build (Android.bp's nbfunc_library_defaults, always clang)
# states both lists; nbfunc_build_lists compares them with these.
set(NBFUNC_LIBRARY_WARNINGS
  -Wshadow -Wconversion -Wsign-conversion -Wold-style-cast -Wnon-virtual-dtor
  -Woverloaded-virtual -Wimplicit-fallthrough)
set(NBFUNC_LIBRARY_CLANG_WARNINGS -Wthread-safety)

# nbfunc_library_objects(TARGET): how the library's own sources compile.
# They see the whole tree; what links the library sees only its public
# headers, and only the internal archives the tree. They meet a stricter set
# of warnings than the tests and tools: no shadowed names, no silent
# narrowing or sign change, no C casts, no fall-through between cases left
# unmarked; with clang also the lock discipline its thread-safety
# annotations state. And they compile as the services that load the
# library build: no sp made from a raw pointer by conversion.
function(nbfunc_library_objects target)
  set_target_properties(${target} PROPERTIES
    CXX_VISIBILITY_PRESET hidden
    VISIBILITY_INLINES_HIDDEN ON)
  target_include_directories(${target} PRIVATE
    ${PROJECT_SOURCE_DIR}
    ${PROJECT_SOURCE_DIR}/include)
  target_link_libraries(${target} PUBLIC nbplatform)
  target_compile_options(${target} PRIVATE ${NBFUNC_LIBRARY_WARNINGS})
  foreach(flag IN LISTS NBFUNC_LIBRARY_CLANG_WARNINGS)
    target_compile_options(${target} PRIVATE $<$<CXX_COMPILER_ID:Clang>:${flag}>)
  endforeach()
  # The library's calls to its own exported functions (the sensor device's
  # per-record state and clock look-ups among them) bind within the library
  # instead of going through the PLT: nobody replaces them from outside.
  target_compile_options(${target} PRIVATE -fno-semantic-interposition)
  target_compile_definitions(${target} PRIVATE ANDROID_UTILS_REF_BASE_DISABLE_IMPLICIT_CONSTRUCTION)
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

# nbfunc_gtest_regex(OUT PATTERNS...): a regular expression matching the
# GoogleTest names (Suite.Case, Inst/Suite.Case/0) that any of PATTERNS
# matches, each a GoogleTest filter entry ("Suite.*", "Suite.Case", with
# '*' and '?' as in --gtest_filter).
function(nbfunc_gtest_regex out)
  set(alternatives "")
  foreach(pattern IN LISTS ARGN)
    string(REGEX REPLACE "([][+.^$(){}|\\])" "\\\\\\1" rx "${pattern}")
    string(REPLACE "*" ".*" rx "${rx}")
    string(REPLACE "?" "." rx "${rx}")
    list(APPEND alternatives "${rx}")
  endforeach()
  list(JOIN alternatives "|" joined)
  set(${out} "^(${joined})$" PARENT_SCOPE)
endfunction()

# nbfunc_add_test(NAME [INTERNAL] SOURCES... [LIBRARIES...] [TIMEOUT s]
#                 [LABELS labels...] [SANDBOX cases...] [NEEDS_ROOT cases...]
#                 [SLOW cases...]):
# one GoogleTest executable; each of its test cases becomes a CTest test of
# its own, named <subsystem>/<Suite>.<Case> (nbfunc_policy_tests gives
# policy/...), so a skipped case shows as skipped, with its reason in the
# log. Each call says which of its cases need what, as GoogleTest filter
# entries ("Suite.*" for a whole suite, "Suite.Case" for one case):
#   SANDBOX     cases that run their code in a forked, chrooted child with
#               its own mount namespace (support/sandbox/ChrootSandbox.h):
#               labels "sandbox;needs-root";
#   NEEDS_ROOT  cases that need root without a sandbox: "needs-root";
#   the rest    LABELS (default "unit");
#   SLOW        cases that take a second or more: also "slow".
# Without root the sandbox and needs-root cases skip, saying why;
# scripts/check-needs-root.py checks these lists against what really skips
# for an unprivileged user. TIMEOUT (default 60 s) holds for each case.
# The executable links libnbfunc.so as a host does; INTERNAL links the static
# archive instead, for tests that call internal helpers.
function(nbfunc_add_test name)
  cmake_parse_arguments(ARG "INTERNAL" "TIMEOUT" "SOURCES;LIBRARIES;LABELS;SANDBOX;NEEDS_ROOT;SLOW" ${ARGN})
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
  if(NOT ARG_LABELS)
    set(ARG_LABELS unit)
  endif()
  string(REGEX REPLACE "^nbfunc_(.*)_tests$" "\\1" short ${name})

  # One discovery; the labels come from a script CTest reads after the list
  # (PROPERTIES cannot carry a list), matching each case's name without the
  # prefix against the lists above. A list entry that matches no case
  # (a suite renamed) is named when CTest reads the tests.
  gtest_discover_tests(${name} TEST_PREFIX "${short}/"
    DISCOVERY_TIMEOUT 60 DISCOVERY_MODE PRE_TEST TEST_LIST ${name}_TESTS
    PROPERTIES TIMEOUT ${ARG_TIMEOUT})
  set(script "set(prefix_length [[${short}/]])\nstring(LENGTH \"\${prefix_length}\" prefix_length)\n")
  foreach(kind IN ITEMS SANDBOX NEEDS_ROOT SLOW)
    foreach(pattern IN LISTS ARG_${kind})
      nbfunc_gtest_regex(rx "${pattern}")
      string(APPEND script
        "set(found OFF)\n"
        "foreach(test IN LISTS ${name}_TESTS)\n"
        "  string(SUBSTRING \"\${test}\" \${prefix_length} -1 case)\n"
        "  if(case MATCHES [[${rx}]])\n"
        "    set(found ON)\n"
        "  endif()\n"
        "endforeach()\n"
        "if(NOT found)\n"
        "  message(WARNING [[${name}: ${kind} names ${pattern}, which matches no test case]])\n"
        "endif()\n")
    endforeach()
  endforeach()
  string(APPEND script
    "foreach(test IN LISTS ${name}_TESTS)\n"
    "  string(SUBSTRING \"\${test}\" \${prefix_length} -1 case)\n")
  set(first "if")
  foreach(kind IN ITEMS SANDBOX NEEDS_ROOT)
    if(ARG_${kind})
      nbfunc_gtest_regex(rx ${ARG_${kind}})
      if(kind STREQUAL SANDBOX)
        set(labels "sandbox;needs-root")
      else()
        set(labels "needs-root")
      endif()
      string(APPEND script
        "  ${first}(case MATCHES [[${rx}]])\n"
        "    set(labels \"${labels}\")\n")
      set(first "elseif")
    endif()
  endforeach()
  if(first STREQUAL "if")
    string(APPEND script "  set(labels \"${ARG_LABELS}\")\n")
  else()
    string(APPEND script "  else()\n    set(labels \"${ARG_LABELS}\")\n  endif()\n")
  endif()
  if(ARG_SLOW)
    nbfunc_gtest_regex(rx ${ARG_SLOW})
    string(APPEND script
      "  if(case MATCHES [[${rx}]])\n"
      "    list(APPEND labels slow)\n"
      "  endif()\n")
  endif()
  string(APPEND script
    "  set_tests_properties(\"\${test}\" PROPERTIES LABELS \"\${labels}\")\n"
    "endforeach()\n")
  set(labels_file ${CMAKE_CURRENT_BINARY_DIR}/${name}_labels.cmake)
  file(WRITE ${labels_file} "${script}")
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES ${labels_file})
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
