# What `cmake --install` puts under the prefix: the programs in bin/, the bundled scenario in
# share/stplan/Data/, the manual pages in share/man/man1/, and the library with its public
# header and CMake package (stplan::stplan) under lib/ and include/stplan/, the README and the
# example consumer in share/doc/stplan/. Also the Debian package (cmake/Package.cmake).
include(GNUInstallDirs)
include(CMakePackageConfigHelpers)

set(STPLAN_PROGRAMS stplan stplan-gen stplan-check stplan-plot)
if(TARGET stplan-batch)
  list(APPEND STPLAN_PROGRAMS stplan-batch)
endif()
install(TARGETS ${STPLAN_PROGRAMS} RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})

# The four input files only: a final_path.txt left by a run in the source tree stays there.
install(FILES Data/moves.txt Data/velocities.txt Data/obstacles.txt Data/collision_paths.txt
        DESTINATION ${CMAKE_INSTALL_DATADIR}/stplan/Data)

install(TARGETS stplan_library EXPORT stplanTargets
        ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR})
install(FILES include/stplan/stplan.h ${PROJECT_BINARY_DIR}/include/stplan/stplan_version.h
        DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/stplan)

set(STPLAN_PACKAGE_DIR ${CMAKE_INSTALL_LIBDIR}/cmake/stplan)
install(EXPORT stplanTargets NAMESPACE stplan:: DESTINATION ${STPLAN_PACKAGE_DIR})
configure_package_config_file(cmake/stplanConfig.cmake.in
                              ${PROJECT_BINARY_DIR}/stplanConfig.cmake
                              INSTALL_DESTINATION ${STPLAN_PACKAGE_DIR})
write_basic_package_version_file(${PROJECT_BINARY_DIR}/stplanConfigVersion.cmake
                                 COMPATIBILITY SameMajorVersion)
install(FILES ${PROJECT_BINARY_DIR}/stplanConfig.cmake
              ${PROJECT_BINARY_DIR}/stplanConfigVersion.cmake
        DESTINATION ${STPLAN_PACKAGE_DIR})

# For builds without CMake: pkg-config --cflags --libs stplan. The prefix is found from the
# file's own place, so the file holds wherever the prefix is.
file(RELATIVE_PATH STPLAN_PC_PREFIX /prefix/${CMAKE_INSTALL_LIBDIR}/pkgconfig /prefix)
string(REGEX REPLACE "/$" "" STPLAN_PC_PREFIX "${STPLAN_PC_PREFIX}")
configure_file(cmake/stplan.pc.in ${PROJECT_BINARY_DIR}/stplan.pc @ONLY)
install(FILES ${PROJECT_BINARY_DIR}/stplan.pc DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig)

# The README and the example consumer of the library beside it.
install(FILES README.md DESTINATION ${CMAKE_INSTALL_DOCDIR})
install(DIRECTORY examples/plan_folder examples/replan_loop
        DESTINATION ${CMAKE_INSTALL_DOCDIR}/examples)

include(${CMAKE_CURRENT_LIST_DIR}/ManPages.cmake)
include(${CMAKE_CURRENT_LIST_DIR}/Package.cmake)
