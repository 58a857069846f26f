# The planner as a library for other programs: the public header include/stplan/stplan.h and
# its implementation over the pipeline, in one static archive (libstplan.a) that carries the
# core's objects too, so that a consumer links one file. Installed and exported as
# stplan::stplan by cmake/Install.cmake; the core's own headers stay private.
include(GNUInstallDirs)
configure_file(${PROJECT_SOURCE_DIR}/cmake/stplan_version.h.in
               ${PROJECT_BINARY_DIR}/include/stplan/stplan_version.h @ONLY)

add_library(stplan_library STATIC src/api/stplan.cpp src/api/fault_lines.cpp $<TARGET_OBJECTS:stplan_core>)
add_library(stplan::stplan ALIAS stplan_library)
set_target_properties(stplan_library PROPERTIES OUTPUT_NAME stplan EXPORT_NAME stplan)
target_include_directories(stplan_library
  PUBLIC $<BUILD_INTERFACE:${PROJECT_SOURCE_DIR}/include>
         $<BUILD_INTERFACE:${PROJECT_BINARY_DIR}/include>
         $<INSTALL_INTERFACE:${CMAKE_INSTALL_INCLUDEDIR}>
  PRIVATE $<TARGET_PROPERTY:stplan_core,INTERFACE_INCLUDE_DIRECTORIES>)
target_compile_definitions(stplan_library
  PRIVATE $<TARGET_PROPERTY:stplan_core,INTERFACE_COMPILE_DEFINITIONS>)
# The header asks no more than C++17 of a program that includes it.
target_compile_features(stplan_library PUBLIC cxx_std_17)

if(STPLAN_BUILD_TESTS)
  find_package(GTest REQUIRED)
  include(GoogleTest)
  add_executable(stplan_api_test tests/api/stplan_api_test.cpp)
  target_link_libraries(stplan_api_test PRIVATE stplan::stplan stplan_run_helper GTest::gtest_main)
  target_compile_definitions(stplan_api_test PRIVATE
    STPLAN_BINARY="$<TARGET_FILE:stplan>"
    STPLAN_CHECK_BINARY="$<TARGET_FILE:stplan-check>")
  add_dependencies(stplan_api_test stplan-check)
  gtest_discover_tests(stplan_api_test DISCOVERY_TIMEOUT 60)
endif()
