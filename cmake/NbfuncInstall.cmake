# What `cmake --install` puts in place for workstation hosts:
#
#   lib/libnbfunc.so.1.0.0, .so.1, .so          the library and its SONAME links
#   include/nbfunc/...                          the public headers, as hosts include
#                                               them ("audio/policy/AudioPolicyManagerUtil.h")
#   lib/cmake/nbfunc/                           find_package(nbfunc): nbfunc::nbfunc
#   lib/pkgconfig/nbfunc.pc                     pkg-config nbfunc
#   lib/libnbplatform.so..., include/nbplatform/, lib/cmake/nbplatform/,
#   lib/pkgconfig/nbplatform.pc                 the platform stand-ins, a library and
#                                               package of their own (nbplatform::nbplatform)
#   bin/nbfunc-host                             the host tool (finds the libraries
#                                               through $ORIGIN/../lib)
#
# Public headers are those directly in a subsystem folder; headers in an
# internal/ folder are never installed.

include(GNUInstallDirs)
include(CMakePackageConfigHelpers)

# The public headers of the subsystems built, and the export marker.
nbfunc_public_headers(public_headers)
set_property(GLOBAL PROPERTY NBFUNC_PUBLIC_HEADERS ${public_headers})

foreach(header IN LISTS public_headers)
  cmake_path(RELATIVE_PATH header BASE_DIRECTORY ${PROJECT_SOURCE_DIR} OUTPUT_VARIABLE rel)
  cmake_path(GET rel PARENT_PATH folder)
  if(folder STREQUAL "include")
    set(folder "")
  endif()
  install(FILES ${header} DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/nbfunc/${folder}
          COMPONENT nbfunc)
endforeach()

# The stand-ins' headers: the utility and log libraries' and the device's,
# in one folder as on the platform.
install(DIRECTORY ${PROJECT_SOURCE_DIR}/platform/include/
                  ${PROJECT_SOURCE_DIR}/platform/device/include/
        DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/nbplatform COMPONENT nbplatform)

# Installed programs find the installed libraries next to them; nothing
# installed keeps a path into the build tree.
file(RELATIVE_PATH to_lib /${CMAKE_INSTALL_BINDIR} /${CMAKE_INSTALL_LIBDIR})
if(TARGET nbfunc-host)
  set_target_properties(nbfunc-host PROPERTIES INSTALL_RPATH "$ORIGIN/${to_lib}")
  install(TARGETS nbfunc-host RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT nbfunc)
endif()
set_target_properties(nbfunc PROPERTIES INSTALL_RPATH "$ORIGIN")

install(TARGETS nbplatform EXPORT nbplatformTargets
        LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT nbplatform
        INCLUDES DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/nbplatform)
install(TARGETS nbfunc EXPORT nbfuncTargets
        LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT nbfunc
        INCLUDES DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/nbfunc)

# One CMake package for each library.
set(cmake_dir ${CMAKE_INSTALL_LIBDIR}/cmake)
set(gen ${CMAKE_CURRENT_BINARY_DIR}/package)
foreach(pkg nbplatform nbfunc)
  install(EXPORT ${pkg}Targets NAMESPACE ${pkg}:: DESTINATION ${cmake_dir}/${pkg}
          COMPONENT ${pkg})
  configure_package_config_file(${PROJECT_SOURCE_DIR}/cmake/${pkg}Config.cmake.in
    ${gen}/${pkg}Config.cmake INSTALL_DESTINATION ${cmake_dir}/${pkg})
  write_basic_package_version_file(${gen}/${pkg}ConfigVersion.cmake
    VERSION ${PROJECT_VERSION} COMPATIBILITY SameMajorVersion)
  install(FILES ${gen}/${pkg}Config.cmake ${gen}/${pkg}ConfigVersion.cmake
          DESTINATION ${cmake_dir}/${pkg} COMPONENT ${pkg})

  # pkg-config: paths relative to the prefix the package is installed in.
  file(RELATIVE_PATH PC_TO_PREFIX /${CMAKE_INSTALL_LIBDIR}/pkgconfig /)
  string(REGEX REPLACE "/$" "" PC_TO_PREFIX "${PC_TO_PREFIX}")
  set(PC_LIBDIR ${CMAKE_INSTALL_LIBDIR})
  set(PC_INCLUDEDIR ${CMAKE_INSTALL_INCLUDEDIR})
  configure_file(${PROJECT_SOURCE_DIR}/cmake/${pkg}.pc.in ${gen}/${pkg}.pc @ONLY)
  install(FILES ${gen}/${pkg}.pc DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig COMPONENT ${pkg})
endforeach()
