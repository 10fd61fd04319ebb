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

# vorn_test(<name> LABEL <subsystem> SOURCES ... LINKS ...)
# One GoogleTest executable per library, registered with CTest.
function(vorn_test name)
  cmake_parse_arguments(ARG "" "LABEL" "SOURCES;LINKS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE ${ARG_LINKS} GTest::gtest GTest::gtest_main)
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR})
  if(VORN_TEST_PCH)
    # GoogleTest and the Qt Core headers are most of a test source's compile time.
    target_precompile_headers(${name} PRIVATE
      <gtest/gtest.h> <QString> <QStringList> <QByteArray> <QList> <QVariant> <QDateTime>
      <memory> <string> <vector> <functional>)
  endif()
  add_test(NAME ${name} COMMAND ${name})
  set_tests_properties(${name} PROPERTIES
    LABELS "${ARG_LABEL}"
    WORKING_DIRECTORY ${CMAKE_CURRENT_SOURCE_DIR}
    ENVIRONMENT "QT_QPA_PLATFORM=offscreen;VORN_TEST_DATA=${CMAKE_CURRENT_SOURCE_DIR}/data")
endfunction()

# vorn_bench(<name> SOURCES ... LINKS ...)
function(vorn_bench name)
  cmake_parse_arguments(ARG "" "" "SOURCES;LINKS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE ${ARG_LINKS} benchmark::benchmark benchmark::benchmark_main)
endfunction()
