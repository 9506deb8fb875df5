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
#   qv_test_executables_settings()
#       called once, last: how every test executable compiles (see there).

set(QV_WARNINGS -Wall -Wextra -Werror -Wpedantic -Wshadow -Wnon-virtual-dtor -Wold-style-cast
    -Wcast-align -Woverloaded-virtual -Wimplicit-fallthrough)

# Set on the targets whose files run Asio coroutines: GCC 12 misreads their frames, reporting a
# "potential null pointer dereference", and taking the frame's own operator new (inlined down to
# aligned_alloc) for a mismatch with its operator delete.
set(QV_COROUTINE_WARNING_FIXES -Wno-null-dereference -Wno-mismatched-new-delete)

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
  target_link_libraries(${target} PRIVATE ${ARG_DEPS} qv::bench_common)
  qv_warnings(${target})
  set_property(GLOBAL APPEND PROPERTY QV_BENCHMARKS ${target})
endfunction()

# Every target declared in `dir` and the folders below it.
function(qv_targets_below dir out)
  get_property(targets DIRECTORY ${dir} PROPERTY BUILDSYSTEM_TARGETS)
  get_property(subdirs DIRECTORY ${dir} PROPERTY SUBDIRECTORIES)
  foreach(subdir IN LISTS subdirs)
    qv_targets_below(${subdir} below)
    list(APPEND targets ${below})
  endforeach()
  set(${out} ${targets} PARENT_SCOPE)
endfunction()

# Libraries and test executables compile their files in batches (one compiler run for several
# files): the files of one target instantiate and generate much of the same code (sockets,
# coroutines, JSON, matchers), which a batch generates once, so a cold build takes well under half
# the time. Two rules follow for the files of a target, which share one anonymous namespace in a
# batch: a test file keeps its helpers in a namespace named after the file around its anonymous
# one, and a library file's helpers have names no other file of its library uses, except each
# file's own `kLog`, which the preprocessor renames per file in a batch. A warning setting that a
# file needs is set on its target (a file with options of its own compiles alone). -DQV_UNITY=OFF
# compiles the files one by one (a change to a file then rebuilds that file alone).
option(QV_UNITY "Compile each library's and test executable's files in batches" ON)
set(QV_UNITY_BATCH 8)
# Source properties that keep a file out of a batch: its own options, definitions or include
# folders, a reason written beside it (SKIP_UNITY_BUILD_INCLUSION), or being made by the build.
set(QV_UNITY_ALONE_PROPERTIES SKIP_UNITY_BUILD_INCLUSION GENERATED COMPILE_OPTIONS COMPILE_DEFINITIONS
    COMPILE_FLAGS INCLUDE_DIRECTORIES)

# The batch files are written here rather than by CMake's own unity build, which includes each file
# by its absolute path: ccache hashes a batch's text, so those batches missed the cache in every
# checkout but the one that filled it. Ours include each file by its path from the batch file, the
# same in every checkout whose build folder sits at the same place in it.
function(qv_unity target)
  if(NOT QV_UNITY)
    return()
  endif()
  get_target_property(sources ${target} SOURCES)
  get_target_property(source_dir ${target} SOURCE_DIR)
  get_target_property(binary_dir ${target} BINARY_DIR)
  set(batch_dir "${binary_dir}/${target}_batches")
  set(kept "")
  set(batch "")
  set(batches "")
  foreach(source IN LISTS sources)
    cmake_path(ABSOLUTE_PATH source BASE_DIRECTORY "${source_dir}" NORMALIZE OUTPUT_VARIABLE path)
    set(alone OFF)
    if(NOT path MATCHES "\\.cpp$")
      set(alone ON)
    endif()
    foreach(property IN LISTS QV_UNITY_ALONE_PROPERTIES)
      get_source_file_property(value "${path}" TARGET_DIRECTORY ${target} ${property})
      if(value)
        set(alone ON)
      endif()
    endforeach()
    if(alone)
      list(APPEND kept "${source}")
      continue()
    endif()
    list(APPEND batch "${path}")
    list(LENGTH batch size)
    if(size EQUAL QV_UNITY_BATCH)
      qv_unity_batch(${target} "${batch_dir}" "${batch}" batches)
      set(batch "")
    endif()
  endforeach()
  list(LENGTH batch size)
  if(size GREATER 1)
    qv_unity_batch(${target} "${batch_dir}" "${batch}" batches)
  else()
    list(APPEND kept ${batch})
  endif()
  # The batched files leave the target's own list (a file another target of the folder compiles
  # alone stays that target's), and the batches take their place.
  set_property(TARGET ${target} PROPERTY SOURCES ${kept} ${batches})
  # GCC warns of a header's type holding a member of an anonymous namespace's type, and in a batch
  # the files are included like headers (the coroutine frames of their lambdas).
  target_compile_options(${target} PRIVATE -Wno-subobject-linkage)
endfunction()

# Writes the next batch file of `batches_var`'s list in `batch_dir` and adds it to that list. The
# file is written only when its text changes (so a new configure rebuilds nothing); each file's
# `kLog` gets a name of its own within the batch.
function(qv_unity_batch target batch_dir files batches_var)
  set(batches ${${batches_var}})
  list(LENGTH batches count)
  set(batch_file "${batch_dir}/batch_${count}.cpp")
  set(text "/* Made by cmake/QvTargets.cmake: the files of one batch of ${target}. */\n")
  string(APPEND text "#define QV_UNITY_JOIN(a, b) a##b\n#define QV_UNITY_NAME(a, b) QV_UNITY_JOIN(a, b)\n")
  set(index 0)
  foreach(file IN LISTS files)
    file(RELATIVE_PATH relative "${batch_dir}" "${file}")
    string(APPEND text "\n#define kLog QV_UNITY_NAME(kLog_, ${index})\n#include \"${relative}\"\n#undef kLog\n")
    math(EXPR index "${index} + 1")
  endforeach()
  set(old "")
  if(EXISTS "${batch_file}")
    file(READ "${batch_file}" old)
  endif()
  if(NOT old STREQUAL text)
    file(WRITE "${batch_file}" "${text}")
  endif()
  list(APPEND batches "${batch_file}")
  set(${batches_var} ${batches} PARENT_SCOPE)
endfunction()

# The test executables' own files (every executable that links GoogleTest and is no benchmark) are
# two fifths of a cold build's compile time. In the default build they compile at -O1: the
# libraries they test stay at -O3, and -O1 halves the time of a test file. At -O1 GCC 12 reports
# false uninitialized, out-of-bounds, overflowing, overlapping and mismatched accesses inside the
# strings, variants and functions the tests build, so those warnings are off in the tests' own files
# (the libraries keep them, at -O3).
set(QV_TEST_OPTIMISED_OPTIONS -O1 -Wno-maybe-uninitialized -Wno-array-bounds -Wno-stringop-overflow
    -Wno-stringop-overread -Wno-restrict -Wno-mismatched-new-delete)
# They also share one precompiled header of the heavy headers most of them include, built with the
# first of them: ccache caches what uses it only with the sloppiness set below, and a fresh clone
# still hits since the header itself comes from ccache byte for byte. An executable that links a
# pkg-config module itself compiles without that header: the module's flags may change the macros
# it was made with (GTK's -pthread defines _REENTRANT).
set(QV_TEST_PCH_HEADERS <algorithm> <array> <atomic> <chrono> <cstdint> <expected> <filesystem> <fstream>
    <functional> <future> <map> <memory> <mutex> <optional> <string> <string_view> <thread> <utility>
    <variant> <vector> <boost/asio/awaitable.hpp> <boost/asio/co_spawn.hpp> <boost/asio/io_context.hpp>
    <boost/asio/use_awaitable.hpp> <nlohmann/json.hpp> <gmock/gmock.h> <gtest/gtest.h>)

# The libraries share one of their own (they compile position-independent and at -O3, so the tests'
# header does not fit them); it holds only what they include most, so pulling it into a file that
# needs less costs less than it saves.
set(QV_LIBRARY_PCH_HEADERS <algorithm> <array> <atomic> <chrono> <cstdint> <expected> <filesystem>
    <functional> <map> <memory> <mutex> <optional> <span> <string> <string_view> <utility> <variant> <vector>
    <boost/asio/awaitable.hpp> <boost/asio/co_spawn.hpp> <boost/asio/io_context.hpp>
    <boost/asio/use_awaitable.hpp>)

function(qv_test_executables_settings)
  qv_targets_below(${PROJECT_SOURCE_DIR} targets)
  get_property(benchmarks GLOBAL PROPERTY QV_BENCHMARKS)
  set(pch_host "")
  set(library_pch_host "")
  set(testing_dir "${PROJECT_SOURCE_DIR}/testing")
  foreach(target IN LISTS targets)
    get_target_property(type ${target} TYPE)
    get_target_property(libraries ${target} LINK_LIBRARIES)
    if(type STREQUAL "STATIC_LIBRARY")
      qv_unity(${target})
    endif()
    # The test support below testing/ (fakes, fixture writers, the stand-ins) compiles as the
    # tests' own files do; the test executables among it get that below.
    get_target_property(dir ${target} SOURCE_DIR)
    cmake_path(IS_PREFIX testing_dir "${dir}" test_support)
    if(test_support AND NOT (type STREQUAL "EXECUTABLE" AND "GTest::gtest" IN_LIST libraries))
      target_compile_options(${target} PRIVATE "$<$<CONFIG:RelWithDebInfo>:${QV_TEST_OPTIMISED_OPTIONS}>")
    endif()
    if(type STREQUAL "STATIC_LIBRARY" AND NOT "GTest::gtest" IN_LIST libraries)
      qv_library_pch(${target} "${libraries}" library_pch_host)
      continue()
    endif()
    if(NOT type STREQUAL "EXECUTABLE" OR target IN_LIST benchmarks OR NOT "GTest::gtest" IN_LIST libraries)
      continue()
    endif()
    target_compile_options(${target} PRIVATE "$<$<CONFIG:RelWithDebInfo>:${QV_TEST_OPTIMISED_OPTIONS}>")
    qv_unity(${target})
    if(QV_CCACHE)
      set_property(TARGET ${target} PROPERTY CXX_COMPILER_LAUNCHER
                   ${CMAKE_COMMAND} -E env CCACHE_SLOPPINESS=pch_defines,time_macros ${QV_CCACHE})
    endif()
    set(pkg_config_modules ${libraries})
    list(FILTER pkg_config_modules INCLUDE REGEX "^PkgConfig::")
    if(pkg_config_modules)
      continue()
    endif()
    if(pch_host)
      target_precompile_headers(${target} REUSE_FROM ${pch_host})
    else()
      target_precompile_headers(${target} PRIVATE ${QV_TEST_PCH_HEADERS})
      set(pch_host ${target})
    endif()
  endforeach()
endfunction()

# One library's share of the libraries' precompiled header; `host_var` names the library that makes it.
function(qv_library_pch target libraries host_var)
  set(pkg_config_modules ${libraries})
  list(FILTER pkg_config_modules INCLUDE REGEX "^PkgConfig::")
  get_target_property(sources ${target} SOURCES)
  list(FILTER sources INCLUDE REGEX "\\.cpp$")
  if(pkg_config_modules OR NOT sources)
    return()
  endif()
  if(QV_CCACHE)
    set_property(TARGET ${target} PROPERTY CXX_COMPILER_LAUNCHER
                 ${CMAKE_COMMAND} -E env CCACHE_SLOPPINESS=pch_defines,time_macros ${QV_CCACHE})
  endif()
  if(${host_var})
    target_precompile_headers(${target} REUSE_FROM ${${host_var}})
  else()
    target_precompile_headers(${target} PRIVATE ${QV_LIBRARY_PCH_HEADERS})
    set(${host_var} ${target} PARENT_SCOPE)
  endif()
endfunction()
