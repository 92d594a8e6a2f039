# cmake --install: the library, its headers with their implementations, a
# CMake package and pkg-config files.
#   tarvex::tarvex  the library (tarvex.h; on Linux also tarvex_device.h)
#   tarvex::sim     control of simulated cameras (tarvex_sim.h): on Linux the
#                   simulated camera's driver module, installed in the
#                   library's drivers folder, where the library loads it; on
#                   Windows the static client of the simulated driver
include(CMakePackageConfigHelpers)
# The pkg-config files find the prefix from where they lie: any --prefix works.
file(RELATIVE_PATH TARVEX_PC_TO_PREFIX ${CMAKE_INSTALL_FULL_LIBDIR}/pkgconfig ${CMAKE_INSTALL_PREFIX})
string(REGEX REPLACE "/$" "" TARVEX_PC_TO_PREFIX "${TARVEX_PC_TO_PREFIX}")
install(TARGETS tarvex tarvex_grab EXPORT tarvexTargets
  LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR}
  ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR}
  RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(FILES include/tarvex.h include/tarvex_sim.h include/tarvex_grab.h include/tarvex.hpp
  DESTINATION ${CMAKE_INSTALL_INCLUDEDIR})
if(WIN32)
  install(TARGETS tarvex_sim_client tarvex_sim_control EXPORT tarvexTargets
    ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR})
else()
  install(FILES include/tarvex_device.h DESTINATION ${CMAKE_INSTALL_INCLUDEDIR})
  install(TARGETS tarvexsim tarvex_sim_control EXPORT tarvexTargets
    LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR}/${TARVEX_DRIVERS_SUBDIR})
  configure_file(cmake/tarvex-sim.pc.in ${CMAKE_CURRENT_BINARY_DIR}/tarvex-sim.pc @ONLY)
  install(FILES ${CMAKE_CURRENT_BINARY_DIR}/tarvex-sim.pc DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig)
endif()
install(EXPORT tarvexTargets NAMESPACE tarvex:: DESTINATION ${CMAKE_INSTALL_LIBDIR}/cmake/tarvex)
configure_package_config_file(cmake/tarvexConfig.cmake.in ${CMAKE_CURRENT_BINARY_DIR}/tarvexConfig.cmake
  INSTALL_DESTINATION ${CMAKE_INSTALL_LIBDIR}/cmake/tarvex)
write_basic_package_version_file(${CMAKE_CURRENT_BINARY_DIR}/tarvexConfigVersion.cmake
  COMPATIBILITY SameMajorVersion)
install(FILES ${CMAKE_CURRENT_BINARY_DIR}/tarvexConfig.cmake ${CMAKE_CURRENT_BINARY_DIR}/tarvexConfigVersion.cmake
  DESTINATION ${CMAKE_INSTALL_LIBDIR}/cmake/tarvex)
configure_file(cmake/tarvex.pc.in ${CMAKE_CURRENT_BINARY_DIR}/tarvex.pc @ONLY)
install(FILES ${CMAKE_CURRENT_BINARY_DIR}/tarvex.pc DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig)
configure_file(cmake/tarvex-grab.pc.in ${CMAKE_CURRENT_BINARY_DIR}/tarvex-grab.pc @ONLY)
install(FILES ${CMAKE_CURRENT_BINARY_DIR}/tarvex-grab.pc DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig)
