# cmake/QvTargets.cmake - how a component, an app area, a test executable and a benchmark are declared.
#
#   qv_component(<name> SOURCES ... [PUBLIC deps...] [PRIVATE deps...])
#       library qv_<id> (alias qv::<id>, dashes become underscores) with include/ public, src/ private.
#   qv_app_area(<name> SOURCES ... [PUBLIC ...] [PRIVATE ...])
#       library qv_app_<name>; headers are included from app/ as "<area>/<file>.hpp".
#   qv_tests(<target> SOURCES ... [DEPS ...] [LABELS unit|e2e|slow])
#       one GoogleTest executable registered with ctest under its labels (default: unit).
#   qv_bench(<target> SOURCES ... [DEPS ...])
#       one Google Benchmark executable, run by scripts/bench.

set(QV_WARNINGS -Wall -Wextra -Werror -Wpedantic -Wshadow -Wnon-virtual-dtor -Wold-style-cast
    -Wcast-align -Woverloaded-virtual -Wimplicit-fallthrough)

function(qv_warnings target)
  target_compile_options(${target} PRIVATE $<$<COMPILE_LANGUAGE:CXX>:${QV_WARNINGS}>)
endfunction()

function(qv_add_subdirectories parent)
  file(GLOB children LIST_DIRECTORIES true RELATIVE ${CMAKE_CURRENT_SOURCE_DIR}/${parent}
       ${CMAKE_CURRENT_SOURCE_DIR}/${parent}/*)
  list(SORT children)
  foreach(child IN LISTS children)
    if(EXISTS ${CMAKE_CURRENT_SOURCE_DIR}/${parent}/${child}/CMakeLists.txt)
      add_subdirectory(${parent}/${child})
    endif()
  endforeach()
endfunction()

function(qv_component name)
  cmake_parse_arguments(ARG "" "" "SOURCES;PUBLIC;PRIVATE" ${ARGN})
  string(REPLACE "-" "_" id ${name})
  add_library(qv_${id} STATIC ${ARG_SOURCES})
  add_library(qv::${id} ALIAS qv_${id})
  target_include_directories(qv_${id} PUBLIC ${CMAKE_CURRENT_SOURCE_DIR}/include
                             PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/src)
  target_link_libraries(qv_${id} PUBLIC ${ARG_PUBLIC} PRIVATE ${ARG_PRIVATE})
  qv_warnings(qv_${id})
endfunction()

function(qv_app_area name)
  cmake_parse_arguments(ARG "" "" "SOURCES;PUBLIC;PRIVATE" ${ARGN})
  add_library(qv_app_${name} STATIC ${ARG_SOURCES})
  add_library(qv::app_${name} ALIAS qv_app_${name})
  target_include_directories(qv_app_${name} PUBLIC ${PROJECT_SOURCE_DIR}/app)
  target_link_libraries(qv_app_${name} PUBLIC ${ARG_PUBLIC} PRIVATE ${ARG_PRIVATE})
  qv_warnings(qv_app_${name})
endfunction()

function(qv_tests target)
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPS;LABELS" ${ARGN})
  if(NOT ARG_LABELS)
    set(ARG_LABELS unit)
  endif()
  add_executable(${target} ${ARG_SOURCES})
  target_link_libraries(${target} PRIVATE ${ARG_DEPS} GTest::gmock GTest::gtest GTest::gtest_main)
  qv_warnings(${target})
  add_test(NAME ${target} COMMAND ${target} --gtest_brief=1)
  set_tests_properties(${target} PROPERTIES LABELS "${ARG_LABELS}" TIMEOUT 900)
endfunction()

function(qv_bench target)
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPS" ${ARGN})
  add_executable(${target} ${ARG_SOURCES})
  target_link_libraries(${target} PRIVATE ${ARG_DEPS} benchmark::benchmark)
  qv_warnings(${target})
  set_property(GLOBAL APPEND PROPERTY QV_BENCHMARKS ${target})
endfunction()
