# SPDX-License-Identifier: Apache-2.0
# The Debian packages, made by `cpack -G DEB` in the build folder, one for each part that
# cmake/Install.cmake installs, under /usr:
#   stplan         the programs, the bundled scenario, the manual pages (part "programs")
#   libstplan1     the shared library (part "library"), named after its SONAME as Debian does,
#                  so that programs built against one major version keep working when the next
#                  is installed beside it
#   libstplan-dev  what builds a program against the library (part "development")
# Each carries the machine-readable copyright file, changelog.Debian.gz (cmake/debian/) and the
# upstream changelog (CHANGELOG.md as changelog.gz) in /usr/share/doc/PACKAGE/.
#
# Adding a package: install its files with COMPONENT <part>, then call stplan_deb_package()
# below for that part. Files installed without a COMPONENT land in the stplan package.

set(STPLAN_PACKAGE_MAINTAINER "stplan developers <stplan@example.org>" CACHE STRING
    "The Maintainer of the Debian packages, NAME <ADDRESS>")

# The Debian revision comes from the top entry of the Debian changelog, whose upstream version
# must be the project's (the packaging test checks it).
file(STRINGS ${CMAKE_CURRENT_LIST_DIR}/debian/changelog.in stplan_changelog_top LIMIT_COUNT 1)
if(NOT stplan_changelog_top MATCHES "^stplan \\(([0-9.]+)-([0-9A-Za-z.+~]+)\\) ")
  message(FATAL_ERROR "cmake/debian/changelog.in: the first line is no 'stplan (VERSION-REVISION)'")
endif()
set(STPLAN_DEBIAN_UPSTREAM_VERSION ${CMAKE_MATCH_1})
set(STPLAN_DEBIAN_REVISION ${CMAKE_MATCH_2})
if(NOT STPLAN_DEBIAN_UPSTREAM_VERSION VERSION_EQUAL PROJECT_VERSION)
  message(WARNING "cmake/debian/changelog.in is for ${STPLAN_DEBIAN_UPSTREAM_VERSION}, the "
                  "project is ${PROJECT_VERSION}: add an entry for this release")
endif()
set(STPLAN_DEBIAN_VERSION ${PROJECT_VERSION}-${STPLAN_DEBIAN_REVISION})

# The documentation files every package carries, compressed as Debian keeps them.
find_program(STPLAN_GZIP gzip REQUIRED)
set(debian_docs ${PROJECT_BINARY_DIR}/debian)
configure_file(${CMAKE_CURRENT_LIST_DIR}/debian/copyright.in ${debian_docs}/copyright @ONLY)
configure_file(${CMAKE_CURRENT_LIST_DIR}/debian/changelog.in ${debian_docs}/changelog.Debian @ONLY)
add_custom_command(
  OUTPUT ${debian_docs}/changelog.Debian.gz ${debian_docs}/changelog.gz
  COMMAND ${STPLAN_GZIP} -n -9 -c ${debian_docs}/changelog.Debian > ${debian_docs}/changelog.Debian.gz
  COMMAND ${STPLAN_GZIP} -n -9 -c ${PROJECT_SOURCE_DIR}/CHANGELOG.md > ${debian_docs}/changelog.gz
  DEPENDS ${debian_docs}/changelog.Debian ${PROJECT_SOURCE_DIR}/CHANGELOG.md
  COMMENT "Debian changelogs"
  VERBATIM)
add_custom_target(stplan_debian_docs ALL
                  DEPENDS ${debian_docs}/changelog.Debian.gz ${debian_docs}/changelog.gz)

# The planner is linked statically on purpose (the top CMakeLists.txt says why); lintian is told.
if(STPLAN_STATIC)
  file(WRITE ${debian_docs}/stplan.lintian-overrides
       "# Linked statically on purpose: a run takes milliseconds, of which loading and relocating\n"
       "# the shared C++ runtime would be a sizeable part.\n"
       "stplan: statically-linked-binary [usr/bin/stplan]\n")
  install(FILES ${debian_docs}/stplan.lintian-overrides
          DESTINATION ${CMAKE_INSTALL_DATADIR}/lintian/overrides RENAME stplan
          COMPONENT programs)
endif()

set(STPLAN_DEB_COMPONENTS)
# stplan_deb_package(PART NAME SECTION DESCRIPTION): the Debian package NAME of the install
# part PART, with its section and description (a synopsis line, then paragraphs).
function(stplan_deb_package part name section description)
  string(TOUPPER ${part} PART)
  set(CPACK_DEBIAN_${PART}_PACKAGE_NAME ${name} PARENT_SCOPE)
  set(CPACK_DEBIAN_${PART}_PACKAGE_SECTION ${section} PARENT_SCOPE)
  set(CPACK_DEBIAN_${PART}_DESCRIPTION "${description}" PARENT_SCOPE)
  install(FILES ${debian_docs}/copyright ${debian_docs}/changelog.Debian.gz
                ${debian_docs}/changelog.gz
          DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/${name} COMPONENT ${part})
  set(STPLAN_DEB_COMPONENTS ${STPLAN_DEB_COMPONENTS} ${part} PARENT_SCOPE)
endfunction()

set(stplan_about "stplan searches a space-time lattice of positions, time steps and velocity
classes for a trajectory of one vehicle among obstacles placed in space and
time, by motion primitives read from text files.")
stplan_deb_package(programs stplan science
"space-time lattice planner for one vehicle among moving obstacles
${stplan_about}

This package holds the planner, the tools that write, check, plot and batch
data folders, a bundled scenario and the manual pages.")
stplan_deb_package(library libstplan1 libs
"space-time lattice planner for one vehicle - shared library
${stplan_about}

This package holds the shared library, libstplan.so.1.")
stplan_deb_package(development libstplan-dev libdevel
"space-time lattice planner for one vehicle - development files
${stplan_about}

This package holds what builds a program against the library: the header
stplan/stplan.h, the shared and the static library to link, the CMake package
(find_package(stplan): stplan::stplan, stplan::stplan_static), the pkg-config
file and an example program.")
if(TARGET stplan_python)
  stplan_deb_package(python python3-stplan python
"space-time lattice planner for one vehicle - Python 3 package
${stplan_about}

This package holds the Python 3 package stplan (import stplan), which plans
scenario folders and NumPy arrays of obstacles with the planner's library, and
an example that plots a sweep of generated scenes.")
endif()

set(CPACK_PACKAGE_NAME stplan)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "stplan developers")
set(CPACK_PACKAGE_CONTACT "${STPLAN_PACKAGE_MAINTAINER}")
set(CPACK_RESOURCE_FILE_LICENSE ${PROJECT_SOURCE_DIR}/LICENSE)
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_COMPONENTS_ALL ${STPLAN_DEB_COMPONENTS})
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_RELEASE ${STPLAN_DEBIAN_REVISION})
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_STRIP_FILES ON)
# Runtime dependencies from the shared libraries the files load (dpkg-shlibdeps); the shared
# library's own shlibs file, so that packages built against it depend on libstplan1.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS ON)
set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS_POLICY ">=")
set(CPACK_POST_BUILD_SCRIPTS ${CMAKE_CURRENT_LIST_DIR}/debian/ldconfig-trigger.cmake)
set(CPACK_DEBIAN_DEVELOPMENT_PACKAGE_DEPENDS "libstplan1 (= ${STPLAN_DEBIAN_VERSION})")
# The Python package's module is built for one version of the interpreter.
set(CPACK_DEBIAN_PYTHON_PACKAGE_DEPENDS
    "python3 (>= ${STPLAN_PYTHON_VERSION}), python3 (<< ${STPLAN_PYTHON_NEXT_VERSION}), python3-numpy")
# The manual pages want a reader; a program that links the library wants a C++ compiler and
# CMake or pkg-config to find it.
set(CPACK_DEBIAN_PROGRAMS_PACKAGE_RECOMMENDS "man-db")
set(CPACK_DEBIAN_DEVELOPMENT_PACKAGE_SUGGESTS "g++ (>= 4:12), cmake (>= 3.25), pkgconf")
set(CPACK_SOURCE_IGNORE_FILES "/build.*/" "/\\\\.git/")
include(CPack)
