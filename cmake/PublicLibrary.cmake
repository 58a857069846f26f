# SPDX-License-Identifier: Apache-2.0
# The planner as a library for other programs: the public header include/stplan/stplan.h and
# its implementation over the pipeline, built twice from the same objects, each carrying the
# core's objects too so that a consumer links one file:
#   libstplan.so.MAJOR  shared, with a SONAME; exports the names of namespace stplan only
#                       (cmake/libstplan.map), so no internal function and no standard-library
#                       instantiation becomes part of its interface
#   libstplan.a         static
# Installed and exported as stplan::stplan (shared) and stplan::stplan_static by
# cmake/Install.cmake; the core's own headers stay private.
# On a multiarch system (Debian's) the libraries go to lib/TRIPLET, as a Debian package puts
# them; the loader, pkg-config and CMake look there under /usr and /usr/local alike.
if(CMAKE_LIBRARY_ARCHITECTURE AND NOT DEFINED CACHE{CMAKE_INSTALL_LIBDIR})
  set(CMAKE_INSTALL_LIBDIR lib/${CMAKE_LIBRARY_ARCHITECTURE} CACHE PATH
      "Object code libraries (lib)")
endif()
include(GNUInstallDirs)
configure_file(${PROJECT_SOURCE_DIR}/cmake/stplan_version.h.in
               ${PROJECT_BINARY_DIR}/include/stplan/stplan_version.h @ONLY)

# A shared library is made of position-independent objects, the core's included.
set_property(TARGET stplan_core PROPERTY POSITION_INDEPENDENT_CODE ON)

add_library(stplan_api OBJECT src/api/stplan.cpp)
set_property(TARGET stplan_api PROPERTY POSITION_INDEPENDENT_CODE ON)
target_include_directories(stplan_api
  PUBLIC $<BUILD_INTERFACE:${PROJECT_SOURCE_DIR}/include>
         $<BUILD_INTERFACE:${PROJECT_BINARY_DIR}/include>
  PRIVATE $<TARGET_PROPERTY:stplan_core,INTERFACE_INCLUDE_DIRECTORIES>)
target_compile_definitions(stplan_api
  PRIVATE $<TARGET_PROPERTY:stplan_core,INTERFACE_COMPILE_DEFINITIONS>)

set(stplan_library_objects $<TARGET_OBJECTS:stplan_api> $<TARGET_OBJECTS:stplan_core>)
add_library(stplan_shared SHARED ${stplan_library_objects})
add_library(stplan_static STATIC ${stplan_library_objects})
add_library(stplan::stplan ALIAS stplan_shared)
add_library(stplan::stplan_static ALIAS stplan_static)
set_target_properties(stplan_shared PROPERTIES OUTPUT_NAME stplan EXPORT_NAME stplan
  VERSION ${PROJECT_VERSION} SOVERSION ${PROJECT_VERSION_MAJOR})
set_target_properties(stplan_static PROPERTIES OUTPUT_NAME stplan EXPORT_NAME stplan_static)
foreach(library stplan_shared stplan_static)
  target_include_directories(${library} INTERFACE
    $<BUILD_INTERFACE:${PROJECT_SOURCE_DIR}/include>
    $<BUILD_INTERFACE:${PROJECT_BINARY_DIR}/include>
    $<INSTALL_INTERFACE:${CMAKE_INSTALL_INCLUDEDIR}>)
  # The header asks C++20 of a program that includes it (std::span).
  target_compile_features(${library} INTERFACE cxx_std_20)
endforeach()

# Only the interface leaves the shared library; every symbol it needs is resolved when it is
# linked (the sanitizers' runtimes come with the program instead).
set(stplan_version_script ${PROJECT_SOURCE_DIR}/cmake/libstplan.map)
target_link_options(stplan_shared PRIVATE -Wl,--version-script=${stplan_version_script})
set_property(TARGET stplan_shared APPEND PROPERTY LINK_DEPENDS ${stplan_version_script})
if(NOT "${CMAKE_CXX_FLAGS} ${CMAKE_SHARED_LINKER_FLAGS}" MATCHES "-fsanitize")
  target_link_options(stplan_shared PRIVATE -Wl,--no-undefined)
endif()

if(STPLAN_BUILD_TESTS)
  find_package(GTest REQUIRED)
  include(GoogleTest)
  # The interface tests, against each library.
  foreach(library shared static)
    set(test stplan_api_${library}_test)
    add_executable(${test} tests/api/stplan_api_test.cpp)
    target_link_libraries(${test} PRIVATE stplan_${library} stplan_run_helper GTest::gtest_main)
    target_compile_definitions(${test} PRIVATE STPLAN_BINARY="$<TARGET_FILE:stplan>"
                                               STPLAN_CHECK_BINARY="$<TARGET_FILE:stplan-check>")
    add_dependencies(${test} stplan-check)
    gtest_discover_tests(${test} TEST_PREFIX ${library}: DISCOVERY_TIMEOUT 60)
  endforeach()

  # The shared library's dynamic symbols: its version node and names of namespace stplan only.
  find_program(STPLAN_NM NAMES nm)
  if(STPLAN_NM)
    add_test(NAME shared_library_exports
             COMMAND ${PROJECT_SOURCE_DIR}/tests/shared_library_exports.sh ${STPLAN_NM}
                     $<TARGET_FILE:stplan_shared>)
    # The archives' names: namespace stplan (core, cli, the interface) and the standard library's.
    add_test(NAME library_names
             COMMAND ${PROJECT_SOURCE_DIR}/tests/library_names.sh ${STPLAN_NM}
                     $<TARGET_FILE:stplan_static> $<TARGET_FILE:stplan_core>
                     $<TARGET_FILE:stplan_core_reference> $<TARGET_FILE:stplan_cli>
                     $<TARGET_FILE:stplan_terminal>)
  endif()

  # The replanning example, built against the library here as it is against an installed one.
  add_executable(replan_loop examples/replan_loop/replan_loop.cpp)
  target_link_libraries(replan_loop PRIVATE stplan::stplan)
  add_test(NAME replan_loop_runs COMMAND replan_loop ${PROJECT_SOURCE_DIR}/Data 5)

  # The planner object: plans on loaded primitives against whole runs, from several threads.
  add_executable(planner_test tests/api/planner_test.cpp)
  target_link_libraries(planner_test PRIVATE stplan::stplan stplan_run_helper GTest::gtest_main)
  gtest_discover_tests(planner_test DISCOVERY_TIMEOUT 60)

  # The same under ThreadSanitizer, with the library built for it (in builds without another
  # sanitizer, which it cannot run beside).
  if(NOT "${CMAKE_CXX_FLAGS} ${CMAKE_EXE_LINKER_FLAGS}" MATCHES "-fsanitize")
    get_target_property(tsan_core_sources stplan_core SOURCES)
    list(TRANSFORM tsan_core_sources PREPEND ${PROJECT_SOURCE_DIR}/)
    add_executable(planner_tsan_test tests/api/planner_test.cpp src/api/stplan.cpp
                                     ${tsan_core_sources})
    target_include_directories(planner_tsan_test PRIVATE ${PROJECT_SOURCE_DIR}/include
                               ${PROJECT_BINARY_DIR}/include ${PROJECT_SOURCE_DIR}/src)
    target_compile_options(planner_tsan_test PRIVATE -fsanitize=thread -g -O1)
    target_link_options(planner_tsan_test PRIVATE -fsanitize=thread)
    target_link_libraries(planner_tsan_test PRIVATE stplan_run_helper GTest::gtest_main)
    gtest_discover_tests(planner_tsan_test DISCOVERY_TIMEOUT 120
                         PROPERTIES ENVIRONMENT "TSAN_OPTIONS=halt_on_error=1:exitcode=66")
  endif()
endif()

if(STPLAN_BUILD_TESTS)
  # The library with memory running out at each allocation of a call in turn: a probe that calls
  # it, with an allocator that fails a chosen allocation (the C library's, replaced; in sanitizer
  # builds, whose runtimes replace it themselves, operator new).
  if("${CMAKE_CXX_FLAGS} ${CMAKE_EXE_LINKER_FLAGS}" MATCHES "-fsanitize")
    set(library_alloc_hook tests/new_failure_hook.cpp)
  else()
    set(library_alloc_hook tests/alloc_failure_hook.cpp)
  endif()
  add_executable(library_alloc_probe tests/api/library_alloc_probe.cpp ${library_alloc_hook})
  target_link_libraries(library_alloc_probe PRIVATE stplan_static)
  target_link_options(library_alloc_probe PRIVATE -Wl,--wrap=main)
  add_executable(library_memory_test tests/api/library_memory_test.cpp)
  target_link_libraries(library_memory_test PRIVATE stplan_run_helper GTest::gtest_main)
  target_compile_definitions(library_memory_test PRIVATE
                             STPLAN_LIBRARY_ALLOC_PROBE="$<TARGET_FILE:library_alloc_probe>")
  add_dependencies(library_memory_test library_alloc_probe)
  gtest_discover_tests(library_memory_test DISCOVERY_TIMEOUT 60 PROPERTIES TIMEOUT 900)
endif()
