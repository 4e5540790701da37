# Writes, at the end of configuring, what the CMake build really builds:
# every library and executable target with its kind and its C++ sources
# (paths relative to the source tree), the sources built without fused
# multiply-add, the per-folder export lists, the public headers and the
# stricter warnings of the library's sources. cmake/check_build_lists.py
# compares this file with Android.bp, so that the two builds cannot drift
# apart.
#
# nbfunc_defer_build_lists(FILE) arranges for FILE to be written once the
# whole tree has been read.

function(nbfunc_collect_targets dir out)
  get_property(targets DIRECTORY ${dir} PROPERTY BUILDSYSTEM_TARGETS)
  get_property(subdirs DIRECTORY ${dir} PROPERTY SUBDIRECTORIES)
  foreach(sub IN LISTS subdirs)
    nbfunc_collect_targets(${sub} more)
    list(APPEND targets ${more})
  endforeach()
  set(${out} ${targets} PARENT_SCOPE)
endfunction()

# The C and C++ sources of target, relative to the source tree, in out, and
# those of them compiled with -ffp-contract=off (no fused multiply-add) in
# no_fma; the objects of another target ($<TARGET_OBJECTS:...>) count as
# that target's sources.
function(nbfunc_target_sources target out no_fma)
  get_target_property(sources ${target} SOURCES)
  get_target_property(base ${target} SOURCE_DIR)
  get_target_property(target_options ${target} COMPILE_OPTIONS)
  set(result "")
  set(plain_fp "")
  if(sources)
    foreach(src IN LISTS sources)
      if(src MATCHES "^\\$<TARGET_OBJECTS:([^>]+)>$")
        nbfunc_target_sources(${CMAKE_MATCH_1} objects objects_no_fma)
        list(APPEND result ${objects})
        list(APPEND plain_fp ${objects_no_fma})
      elseif(src MATCHES "\\.(c|cc|cpp)$" AND NOT src MATCHES "^\\$<")
        cmake_path(ABSOLUTE_PATH src BASE_DIRECTORY ${base} NORMALIZE OUTPUT_VARIABLE abs)
        cmake_path(IS_PREFIX CMAKE_SOURCE_DIR ${abs} NORMALIZE inside)
        if(inside)
          cmake_path(RELATIVE_PATH abs BASE_DIRECTORY ${CMAKE_SOURCE_DIR} OUTPUT_VARIABLE rel)
          list(APPEND result ${rel})
          get_source_file_property(options ${abs} TARGET_DIRECTORY ${target} COMPILE_OPTIONS)
          if("-ffp-contract=off" IN_LIST options OR "-ffp-contract=off" IN_LIST target_options)
            list(APPEND plain_fp ${rel})
          endif()
        endif()
      endif()
    endforeach()
  endif()
  list(REMOVE_DUPLICATES result)
  list(SORT result)
  set(${out} ${result} PARENT_SCOPE)
  set(${no_fma} ${plain_fp} PARENT_SCOPE)
endfunction()

function(nbfunc_json_list out)
  set(items "")
  foreach(item IN LISTS ARGN)
    list(APPEND items "\"${item}\"")
  endforeach()
  list(JOIN items ", " joined)
  set(${out} "[${joined}]" PARENT_SCOPE)
endfunction()

function(nbfunc_relative_paths out)
  set(result "")
  foreach(path IN LISTS ARGN)
    cmake_path(RELATIVE_PATH path BASE_DIRECTORY ${CMAKE_SOURCE_DIR} OUTPUT_VARIABLE rel)
    list(APPEND result ${rel})
  endforeach()
  list(SORT result)
  set(${out} ${result} PARENT_SCOPE)
endfunction()

function(nbfunc_write_build_lists file)
  nbfunc_collect_targets(${CMAKE_SOURCE_DIR} targets)
  set(entries "")
  foreach(target IN LISTS targets)
    get_target_property(type ${target} TYPE)
    if(NOT type MATCHES "^(EXECUTABLE|SHARED_LIBRARY|STATIC_LIBRARY|OBJECT_LIBRARY)$")
      continue()
    endif()
    nbfunc_target_sources(${target} sources no_fma)
    nbfunc_json_list(json_sources ${sources})
    nbfunc_json_list(json_no_fma ${no_fma})
    list(APPEND entries "    \"${target}\": {\"type\": \"${type}\", \"sources\": ${json_sources}, \"no_fma\": ${json_no_fma}}")
  endforeach()
  list(JOIN entries ",\n" targets_json)

  get_property(export_files GLOBAL PROPERTY NBFUNC_EXPORT_FILES)
  nbfunc_relative_paths(exports ${export_files})
  nbfunc_json_list(exports_json ${exports})
  get_property(header_files GLOBAL PROPERTY NBFUNC_PUBLIC_HEADERS)
  nbfunc_relative_paths(headers ${header_files})
  nbfunc_json_list(headers_json ${headers})
  nbfunc_json_list(options_json
    "NBFUNC_BUILD_TESTS=${NBFUNC_BUILD_TESTS}" "NBFUNC_BUILD_TOOLS=${NBFUNC_BUILD_TOOLS}"
    "NBFUNC_BUILD_BENCH=${NBFUNC_BUILD_BENCH}" "NBFUNC_BUILD_FUZZ=${NBFUNC_BUILD_FUZZ}")

  nbfunc_json_list(warnings_json ${NBFUNC_LIBRARY_WARNINGS} ${NBFUNC_LIBRARY_CLANG_WARNINGS})

  file(CONFIGURE OUTPUT ${file} CONTENT "{
  \"options\": ${options_json},
  \"library_warnings\": ${warnings_json},
  \"targets\": {
${targets_json}
  },
  \"exports\": ${exports_json},
  \"public_headers\": ${headers_json}
}
" @ONLY)
endfunction()

function(nbfunc_defer_build_lists file)
  # Deferred arguments are read when the call runs, so the path goes in now.
  cmake_language(EVAL CODE
    "cmake_language(DEFER DIRECTORY [[${CMAKE_SOURCE_DIR}]] CALL nbfunc_write_build_lists [[${file}]])")
endfunction()
