# SPDX-License-Identifier: Apache-2.0
# Run by cpack once the packages are made (CPACK_POST_BUILD_SCRIPTS). A package that holds a
# shared library in the loader's folders must refresh the loader's cache by dpkg's ldconfig
# trigger; CPack calls ldconfig from postinst and postrm scripts instead. This swaps them: the
# package is unpacked, its two scripts (which do nothing else) dropped, the trigger added, and
# the package rebuilt with the same files, owned by root.
foreach(package IN LISTS CPACK_PACKAGE_FILES)
  if(NOT package MATCHES "\\.deb$")
    continue()
  endif()
  set(tree ${CPACK_TOPLEVEL_DIRECTORY}/ldconfig-trigger)
  file(REMOVE_RECURSE ${tree})
  execute_process(COMMAND dpkg-deb -R ${package} ${tree} COMMAND_ERROR_IS_FATAL ANY)
  set(calls_ldconfig FALSE)
  foreach(script postinst postrm)
    if(EXISTS ${tree}/DEBIAN/${script})
      # CPack's form: a shell line, set -e, and ldconfig when configured or removed.
      file(READ ${tree}/DEBIAN/${script} text)
      string(REGEX REPLACE "^#!/bin/sh[ \t\n]*set -e[ \t\n]*" "" rest "${text}")
      string(REGEX REPLACE "if \\[ \"\\$1\" = \"[a-z]+\" \\]; then[ \t\n]*ldconfig[ \t\n]*fi"
             "" rest "${rest}")
      string(STRIP "${rest}" rest)
      if(NOT rest STREQUAL "")
        message(FATAL_ERROR "${package}: ${script} does more than call ldconfig:\n${text}")
      endif()
      file(REMOVE ${tree}/DEBIAN/${script})
      set(calls_ldconfig TRUE)
    endif()
  endforeach()
  if(calls_ldconfig)
    file(WRITE ${tree}/DEBIAN/triggers "activate-noawait ldconfig\n")
    execute_process(COMMAND dpkg-deb --root-owner-group -Zgzip -b ${tree} ${package}
                    OUTPUT_QUIET COMMAND_ERROR_IS_FATAL ANY)
    message(STATUS "${package}: the ldconfig trigger in place of postinst and postrm")
  endif()
  file(REMOVE_RECURSE ${tree})
endforeach()
