# SPDX-License-Identifier: Apache-2.0
# What `cmake --install` puts under the prefix, in three parts that are also the three Debian
# packages (cmake/Package.cmake):
#   programs     the programs in bin/, the bundled scenario in share/stplan/Data/, the manual
#                pages in share/man/man1/, the README; also whatever is installed without
#                naming a part (CMAKE_INSTALL_DEFAULT_COMPONENT_NAME, set at the top)
#   library      the shared library, lib/libstplan.so.MAJOR
#   development  the public header in include/stplan/, lib/libstplan.so and lib/libstplan.a,
#                the CMake package (stplan::stplan, stplan::stplan_static), the pkg-config file
#                and the example consumer in share/doc/libstplan-dev/examples/
# Each part's documentation folder holds the licence terms and the changelogs.
include(GNUInstallDirs)
include(CMakePackageConfigHelpers)

set(STPLAN_PROGRAMS stplan stplan-gen stplan-check stplan-plot)
if(TARGET stplan-batch)
  list(APPEND STPLAN_PROGRAMS stplan-batch)
endif()
if(TARGET stplan-import)
  list(APPEND STPLAN_PROGRAMS stplan-import)
endif()
install(TARGETS ${STPLAN_PROGRAMS} RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR}
        COMPONENT programs)

# The four input files only: a final_path.txt left by a run in the source tree stays there.
install(FILES Data/moves.txt Data/velocities.txt Data/obstacles.txt Data/collision_paths.txt
        DESTINATION ${CMAKE_INSTALL_DATADIR}/stplan/Data COMPONENT programs)

install(TARGETS stplan_shared stplan_static EXPORT stplanTargets
        LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT library
                NAMELINK_COMPONENT development
        ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT development)
install(FILES include/stplan/stplan.h ${PROJECT_BINARY_DIR}/include/stplan/stplan_version.h
        DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/stplan COMPONENT development)

set(STPLAN_PACKAGE_DIR ${CMAKE_INSTALL_LIBDIR}/cmake/stplan)
install(EXPORT stplanTargets NAMESPACE stplan:: DESTINATION ${STPLAN_PACKAGE_DIR}
        COMPONENT development)
configure_package_config_file(cmake/stplanConfig.cmake.in
                              ${PROJECT_BINARY_DIR}/stplanConfig.cmake
                              INSTALL_DESTINATION ${STPLAN_PACKAGE_DIR})
write_basic_package_version_file(${PROJECT_BINARY_DIR}/stplanConfigVersion.cmake
                                 COMPATIBILITY SameMajorVersion)
install(FILES ${PROJECT_BINARY_DIR}/stplanConfig.cmake
              ${PROJECT_BINARY_DIR}/stplanConfigVersion.cmake
        DESTINATION ${STPLAN_PACKAGE_DIR} COMPONENT development)

# For builds without CMake: pkg-config --cflags --libs stplan. The prefix is found from the
# file's own place, so the file holds wherever the prefix is.
file(RELATIVE_PATH STPLAN_PC_PREFIX /prefix/${CMAKE_INSTALL_LIBDIR}/pkgconfig /prefix)
string(REGEX REPLACE "/$" "" STPLAN_PC_PREFIX "${STPLAN_PC_PREFIX}")
configure_file(cmake/stplan.pc.in ${PROJECT_BINARY_DIR}/stplan.pc @ONLY)
install(FILES ${PROJECT_BINARY_DIR}/stplan.pc DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig
        COMPONENT development)

# The README beside the programs, the example consumer of the library beside the header.
install(FILES README.md DESTINATION ${CMAKE_INSTALL_DOCDIR} COMPONENT programs)
install(DIRECTORY examples/plan_folder examples/replan_loop
        DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/libstplan-dev/examples COMPONENT development)

include(${CMAKE_CURRENT_LIST_DIR}/ManPages.cmake)
include(${CMAKE_CURRENT_LIST_DIR}/Package.cmake)
