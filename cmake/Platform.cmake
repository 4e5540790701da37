# Where the platform's libraries come from.
#
#   NBFUNC_PLATFORM=standin  every platform piece from platform/ (the default)
#   NBFUNC_PLATFORM=debian   the utility library (String8, the vectors,
#                            RefBase, sp, Singleton) and the log library from
#                            Debian's packages of the platform's own libraries
#                            (android-libutils-dev, android-liblog-dev); the
#                            stand-ins then build only what Debian does not
#                            package or cannot serve here: properties, the
#                            binder calling identity, PointerCoords,
#                            sensors_event_t and the audio headers.
#
# nbfunc_platform_libraries is the interface target every consumer links
# (through nbplatform); the Debian headers come in as system headers, so their
# own warnings stay theirs.
set(NBFUNC_PLATFORM "standin" CACHE STRING "Platform libraries: standin or debian")
set_property(CACHE NBFUNC_PLATFORM PROPERTY STRINGS standin debian)
if(NOT NBFUNC_PLATFORM MATCHES "^(standin|debian)$")
  message(FATAL_ERROR "NBFUNC_PLATFORM must be standin or debian, not '${NBFUNC_PLATFORM}'")
endif()

add_library(nbfunc_platform_libraries INTERFACE)

if(NBFUNC_PLATFORM STREQUAL "debian")
  set(NBFUNC_ANDROID_INCLUDE_DIR "/usr/include/android" CACHE PATH
      "Headers of Debian's packages of the platform libraries")
  set(NBFUNC_ANDROID_LIBRARY_DIR "/usr/lib/${CMAKE_LIBRARY_ARCHITECTURE}/android" CACHE PATH
      "Libraries of Debian's packages of the platform libraries")
  find_path(NBFUNC_ANDROID_UTILS_HEADER utils/String8.h
            PATHS ${NBFUNC_ANDROID_INCLUDE_DIR} NO_DEFAULT_PATH)
  find_library(NBFUNC_ANDROID_UTILS utils PATHS ${NBFUNC_ANDROID_LIBRARY_DIR} NO_DEFAULT_PATH)
  find_library(NBFUNC_ANDROID_LOG log PATHS ${NBFUNC_ANDROID_LIBRARY_DIR} NO_DEFAULT_PATH)
  if(NOT NBFUNC_ANDROID_UTILS_HEADER OR NOT NBFUNC_ANDROID_UTILS OR NOT NBFUNC_ANDROID_LOG)
    message(FATAL_ERROR "NBFUNC_PLATFORM=debian needs android-libutils-dev and "
                        "android-liblog-dev (scripts/deps.sh platform installs them)")
  endif()
  target_include_directories(nbfunc_platform_libraries SYSTEM INTERFACE ${NBFUNC_ANDROID_INCLUDE_DIR})
  target_link_libraries(nbfunc_platform_libraries INTERFACE ${NBFUNC_ANDROID_UTILS} ${NBFUNC_ANDROID_LOG})
  # The libraries live outside the loader's search path (Debian's own
  # libutils finds its neighbours through its RUNPATH), so everything that
  # links them carries that folder in its RUNPATH too, built and installed.
  list(APPEND CMAKE_INSTALL_RPATH ${NBFUNC_ANDROID_LIBRARY_DIR})
  message(STATUS "Platform libraries: Debian's libutils and liblog in ${NBFUNC_ANDROID_LIBRARY_DIR}")
endif()
