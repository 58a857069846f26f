# The Debian package, made by `cpack -G DEB` in the build folder: everything that
# cmake/Install.cmake installs, under /usr.
set(CPACK_PACKAGE_NAME stplan)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "stplan developers")
set(CPACK_PACKAGE_CONTACT "stplan developers <stplan@localhost>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY
    "Space-time lattice planner for one vehicle among moving obstacles")
set(CPACK_PACKAGE_DESCRIPTION
    "stplan searches a space-time lattice of positions, time steps and velocity classes for a
trajectory of one vehicle among obstacles placed in space and time, by motion primitives read
from text files. The package holds the planner, the tools that write, check and draw data
folders, a bundled scenario, the manual pages, and the planner as a static C++ library with
its header and CMake package (find_package(stplan), target stplan::stplan).")
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION science)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
# Runtime dependencies from the shared libraries the programs load (dpkg-shlibdeps): none when
# they are linked statically, the default; libc6 and libstdc++6 with -DSTPLAN_STATIC=OFF.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# The manual pages want a reader; a program that links the library wants a C++ compiler and
# CMake to find it.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "man-db")
# The Python package (import stplan) wants the interpreter version it was built for, and NumPy.
if(TARGET stplan_python)
  string(APPEND CPACK_DEBIAN_PACKAGE_RECOMMENDS ", python3 (>= ${STPLAN_PYTHON_VERSION}), "
         "python3 (<< ${STPLAN_PYTHON_NEXT_VERSION}), python3-numpy")
endif()
set(CPACK_DEBIAN_PACKAGE_SUGGESTS "g++ (>= 4:12), cmake (>= 3.25)")
set(CPACK_SOURCE_IGNORE_FILES "/build.*/" "/\\\\.git/")
include(CPack)
