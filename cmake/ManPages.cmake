# SPDX-License-Identifier: Apache-2.0
# The manual pages, made at build time by help2man from each program's --help, with the input
# formats, exit statuses and cross references from man/PROGRAM.h2m. Installed in
# share/man/man1/. Without help2man (Debian help2man) they are neither made nor installed.
find_program(STPLAN_HELP2MAN help2man)
option(STPLAN_MAN_PAGES "Make and install the manual pages (needs help2man)" ON)
if(NOT STPLAN_MAN_PAGES OR CMAKE_CROSSCOMPILING)
  return()
endif()
if(NOT STPLAN_HELP2MAN)
  message(STATUS "help2man not found: the manual pages are not made")
  return()
endif()

# Installed compressed, as Debian keeps manual pages.
find_program(STPLAN_GZIP gzip)
set(man_dir ${PROJECT_BINARY_DIR}/man)
file(MAKE_DIRECTORY ${man_dir})
set(man_pages)
foreach(program ${STPLAN_PROGRAMS})
  set(page ${man_dir}/${program}.1)
  set(installed_page ${page})
  set(outputs ${page})
  set(compress_command)
  if(STPLAN_GZIP)
    set(installed_page ${page}.gz)
    list(APPEND outputs ${installed_page})
    set(compress_command COMMAND ${STPLAN_GZIP} -n -9 -f -k ${page})
  endif()
  set(include_file ${PROJECT_SOURCE_DIR}/man/${program}.h2m)
  # Run in the manual page folder, where nothing a program might read or write is found.
  add_custom_command(
    OUTPUT ${outputs}
    COMMAND ${STPLAN_HELP2MAN} --no-info --section=1 "--source=stplan ${PROJECT_VERSION}"
            --version-string=${PROJECT_VERSION} --include=${include_file} --output=${page}
            $<TARGET_FILE:${program}>
    ${compress_command}
    DEPENDS ${program} ${include_file}
    WORKING_DIRECTORY ${man_dir}
    COMMENT "Manual page ${program}(1)"
    VERBATIM)
  list(APPEND man_pages ${installed_page})
endforeach()
add_custom_target(stplan_man_pages ALL DEPENDS ${man_pages})
install(FILES ${man_pages} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1 COMPONENT programs)
