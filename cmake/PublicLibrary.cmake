# The planner as a library for other programs: the public header include/stplan/stplan.h and
# its implementation over the pipeline, in one static archive (libstplan.a) that carries the
# core's objects too, so that a consumer links one file. Installed and exported as
# stplan::stplan by cmake/Install.cmake; the core's own headers stay private.
include(GNUInstallDirs)
configure_file(${PROJECT_SOURCE_DIR}/cmake/stplan_version.h.in
               ${PROJECT_BINARY_DIR}/include/stplan/stplan_version.h @ONLY)

add_library(stplan_library STATIC src/api/stplan.cpp $<TARGET_OBJECTS:stplan_core>)
add_library(stplan::stplan ALIAS stplan_library)
set_target_properties(stplan_library PROPERTIES OUTPUT_NAME stplan EXPORT_NAME stplan)
target_include_directories(stplan_library
  PUBLIC $<BUILD_INTERFACE:${PROJECT_SOURCE_DIR}/include>
         $<BUILD_INTERFACE:${PROJECT_BINARY_DIR}/include>
         $<INSTALL_INTERFACE:${CMAKE_INSTALL_INCLUDEDIR}>
  PRIVATE $<TARGET_PROPERTY:stplan_core,INTERFACE_INCLUDE_DIRECTORIES>)
target_compile_definitions(stplan_library
  PRIVATE $<TARGET_PROPERTY:stplan_core,INTERFACE_COMPILE_DEFINITIONS>)
# The header asks C++20 of a program that includes it (std::span).
target_compile_features(stplan_library PUBLIC cxx_std_20)

if(STPLAN_BUILD_TESTS)
  find_package(GTest REQUIRED)
  include(GoogleTest)
  add_executable(stplan_api_test tests/api/stplan_api_test.cpp)
  target_link_libraries(stplan_api_test PRIVATE stplan::stplan stplan_run_helper GTest::gtest_main)
  target_compile_definitions(stplan_api_test PRIVATE
    STPLAN_BINARY="$<TARGET_FILE:stplan>")
  gtest_discover_tests(stplan_api_test DISCOVERY_TIMEOUT 60)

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
