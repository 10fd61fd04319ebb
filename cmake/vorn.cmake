# vorn_library(<target> SOURCES ... [PUBLIC_LINKS ...] [PRIVATE_LINKS ...])
# A static library whose public headers are found from the repository root,
# e.g. #include "platform/rtl/format_settings.h".
# A library links only project libraries defined before it (the top-level
# CMakeLists.txt adds them in dependency order), so two libraries can never
# link each other, directly or around a longer cycle.
function(vorn_library target)
  cmake_parse_arguments(ARG "" "" "SOURCES;PUBLIC_LINKS;PRIVATE_LINKS" ${ARGN})
  foreach(linked IN LISTS ARG_PUBLIC_LINKS ARG_PRIVATE_LINKS)
    if(linked MATCHES "^vorn_" AND NOT TARGET ${linked})
      message(FATAL_ERROR "${target} links ${linked}, which is not defined before it: "
                          "libraries link only the layers below them")
    endif()
  endforeach()
  add_library(${target} STATIC ${ARG_SOURCES})
  target_include_directories(${target} PUBLIC ${PROJECT_SOURCE_DIR})
  target_link_libraries(${target} PUBLIC Qt6::Core ${ARG_PUBLIC_LINKS} PRIVATE ${ARG_PRIVATE_LINKS})
endfunction()

# The compile settings every test suite shares: GoogleTest, Qt Core and the
# repository root. In Debug builds the suites' own sources compile without
# optimisation: they are assertions and fixtures, where -O1 only adds compile
# time; the libraries under test keep the build's flags (and its sanitizers).
function(vorn_test_settings target)
  target_link_libraries(${target} PRIVATE GTest::gtest Qt6::Core)
  target_include_directories(${target} PRIVATE ${PROJECT_SOURCE_DIR})
  target_compile_options(${target} PRIVATE $<$<CONFIG:Debug>:-O0>)
endfunction()

# One precompiled header for all suites: GoogleTest and the Qt Core headers
# are most of a test source's compile time, and building them once instead
# of once per suite saves a dozen header builds.
# Called once GoogleTest is found, before the suites are added.
function(vorn_test_pch)
  if(NOT VORN_TEST_PCH)
    return()
  endif()
  file(WRITE ${CMAKE_BINARY_DIR}/vorn_test_pch.cpp "// Holds the test suites' precompiled header.\n")
  add_library(vorn_test_pch OBJECT ${CMAKE_BINARY_DIR}/vorn_test_pch.cpp)
  vorn_test_settings(vorn_test_pch)
  target_precompile_headers(vorn_test_pch PRIVATE
    <gtest/gtest.h> <QString> <QStringList> <QByteArray> <QList> <QVariant> <QDateTime>
    <memory> <string> <vector> <functional>)
endfunction()

# vorn_test(<name> LABEL <subsystem> SOURCES ... LINKS ...)
# One GoogleTest executable per library, registered with CTest and labelled
# with its subsystem and with its folder, the library's name under tests/:
# `ctest -L engine` runs the engine's suites, `ctest -L engine_scripting` one.
function(vorn_test name)
  cmake_parse_arguments(ARG "" "LABEL" "SOURCES;LINKS" ${ARGN})
  get_filename_component(folder ${CMAKE_CURRENT_SOURCE_DIR} NAME)
  set(labels ${ARG_LABEL})
  if(NOT folder STREQUAL ARG_LABEL)
    list(APPEND labels ${folder})
  endif()
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE ${ARG_LINKS} GTest::gtest_main)
  vorn_test_settings(${name})
  if(VORN_TEST_PCH)
    target_precompile_headers(${name} REUSE_FROM vorn_test_pch)
  endif()
  add_test(NAME ${name} COMMAND ${name})
  set_tests_properties(${name} PROPERTIES
    LABELS "${labels}"
    WORKING_DIRECTORY ${CMAKE_CURRENT_SOURCE_DIR}
    ENVIRONMENT "QT_QPA_PLATFORM=offscreen;VORN_TEST_DATA=${CMAKE_CURRENT_SOURCE_DIR}/data")
endfunction()

# vorn_bench(<name> SOURCES ... LINKS ...)
function(vorn_bench name)
  cmake_parse_arguments(ARG "" "" "SOURCES;LINKS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE ${ARG_LINKS} benchmark::benchmark benchmark::benchmark_main)
endfunction()
