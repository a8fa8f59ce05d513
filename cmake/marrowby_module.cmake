# One static library per folder, built from every .cpp below it except tests
# and fuzz targets; one test executable per folder from its *_test.cpp files.
# New files are picked up without editing the folder's CMakeLists.txt.
#
# Build speed (figures in the README's build section):
# - MARROWBY_UNITY compiles each folder's library and test program as unity
#   batches of MARROWBY_UNITY_BATCH files, so shared headers and inline code
#   are compiled once per batch instead of once per file. The files of a batch
#   share one translation unit: a file-local name (anonymous namespace) must
#   not be used by another file of the same folder; a test file may keep its
#   helpers in a namespace named after the file instead.
# - MARROWBY_PCH precompiles gtest and common std headers once, for every
#   test program.
include(${CMAKE_CURRENT_LIST_DIR}/fuzz_replay.cmake)

option(MARROWBY_UNITY "Compile each folder as unity batches" ON)
set(MARROWBY_UNITY_BATCH 16 CACHE STRING "Source files per unity batch")
option(MARROWBY_PCH "Precompile gtest and common std headers for the tests" ON)

# Unity batches for one target (the fuzz sources are kept out of them, see
# marrowby_module).
function(marrowby_unity target)
  if(MARROWBY_UNITY)
    set_target_properties(${target} PROPERTIES
      UNITY_BUILD ON
      UNITY_BUILD_MODE BATCH
      UNITY_BUILD_BATCH_SIZE ${MARROWBY_UNITY_BATCH})
  endif()
endfunction()

# One precompiled header of gtest and common std headers, compiled once and
# shared by every test program (their flags are the same).
function(marrowby_test_pch)
  if(TARGET marrowby_test_pch)
    return()
  endif()
  set(src ${PROJECT_BINARY_DIR}/marrowby_test_pch.cpp)
  if(NOT EXISTS ${src})
    file(WRITE ${src} "")
  endif()
  add_library(marrowby_test_pch OBJECT ${src})
  # Qt compiles its users with -fPIC, so every test program is compiled that
  # way and this header matches them all.
  target_compile_options(marrowby_test_pch PRIVATE -fPIC)
  target_link_libraries(marrowby_test_pch PRIVATE GTest::gtest)
  target_precompile_headers(marrowby_test_pch PRIVATE
    <gtest/gtest.h> <vector> <memory> <string> <cstdint> <cstring>
    <random> <cmath> <functional> <limits> <algorithm>)
endfunction()

function(marrowby_module name)
  cmake_parse_arguments(M "" "" "DEPS;TEST_DEPS;TEST_DATA" ${ARGN})
  # Relative to the module's folder, so that the folders above it (a
  # checkout under a folder named fuzz or testing) filter nothing.
  file(GLOB_RECURSE srcs CONFIGURE_DEPENDS RELATIVE ${CMAKE_CURRENT_SOURCE_DIR}
       ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/*.c)
  list(FILTER srcs EXCLUDE REGEX "(_test\\.cpp|(^|/)testing/.*|(^|/)fuzz/.*)$")
  list(TRANSFORM srcs PREPEND ${CMAKE_CURRENT_SOURCE_DIR}/)
  # Each fuzz source defines the libFuzzer entry point: never two in a batch.
  file(GLOB_RECURSE fuzz_all CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/fuzz/*.cpp)
  # Nor may programs and plug-ins kept in subfolders of testing/, which stand
  # on their own.
  file(GLOB_RECURSE standalone CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/testing/*/*.cpp)
  if(fuzz_all OR standalone)
    set_source_files_properties(${fuzz_all} ${standalone} PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON)
  endif()
  add_library(${name} STATIC ${srcs})
  target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR})
  target_link_libraries(${name} PUBLIC ${M_DEPS})
  set_property(GLOBAL APPEND PROPERTY MARROWBY_LIBS ${name})
  marrowby_unity(${name})
  if(MARROWBY_SANITIZE AND name MATCHES "^vq_")
    target_compile_options(${name} PRIVATE ${MARROWBY_SANITIZE_ENGINE_OPT})
  endif()

  if(MARROWBY_TESTS)
    file(GLOB_RECURSE tsrcs CONFIGURE_DEPENDS
         ${CMAKE_CURRENT_SOURCE_DIR}/*_test.cpp
         ${CMAKE_CURRENT_SOURCE_DIR}/testing/*.cpp)
    if(tsrcs)
      add_executable(${name}_tests ${tsrcs})
      target_link_libraries(${name}_tests PRIVATE ${name} ${M_TEST_DEPS} GTest::gtest_main)
      add_test(NAME ${name} COMMAND ${name}_tests
               WORKING_DIRECTORY ${CMAKE_CURRENT_SOURCE_DIR})
      marrowby_unity(${name}_tests)
      if(MARROWBY_PCH)
        marrowby_test_pch()
        target_compile_options(${name}_tests PRIVATE -fPIC)
        target_precompile_headers(${name}_tests REUSE_FROM marrowby_test_pch)
      endif()
    endif()
  endif()

  # libFuzzer targets: fuzz/fuzz_NAME.cpp, each with a seed corpus in
  # fuzz/corpus_NAME/ (built only with clang, outside the test run).
  if(MARROWBY_FUZZ)
    file(GLOB fsrcs CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/fuzz/fuzz_*.cpp)
    foreach(fsrc ${fsrcs})
      get_filename_component(stem ${fsrc} NAME_WE)
      add_executable(${stem} ${fsrc})
      target_link_libraries(${stem} PRIVATE ${name} ${M_TEST_DEPS})
      target_link_options(${stem} PRIVATE -fsanitize=fuzzer)
    endforeach()
  endif()
  marrowby_fuzz_support(${name} ${M_TEST_DEPS})
endfunction()
