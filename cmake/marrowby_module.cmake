# One static library per folder, built from every .cpp below it except tests
# and fuzz targets; one test executable per folder from its *_test.cpp files.
# New files are picked up without editing the folder's CMakeLists.txt.
include(${CMAKE_CURRENT_LIST_DIR}/fuzz_replay.cmake)
#
# Build speed (see the README's build section for the figures):
# - MARROWBY_UNITY compiles each folder's library and test program as unity
#   batches of MARROWBY_UNITY_BATCH files, so the shared headers are parsed
#   once per batch instead of once per file. Files of one batch share a
#   translation unit: file-local helpers need names (or anonymous namespaces
#   inside a named one) that do not clash with the other files of the folder.
# - MARROWBY_PCH precompiles gtest and the common standard headers for each
#   test program.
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
  target_link_libraries(marrowby_test_pch PRIVATE GTest::gtest)
  target_precompile_headers(marrowby_test_pch PRIVATE
    <gtest/gtest.h> <vector> <memory> <string> <cstdint> <cstring>
    <random> <cmath> <functional> <limits> <algorithm>)
endfunction()

function(marrowby_module name)
  cmake_parse_arguments(M "" "" "DEPS;TEST_DEPS;TEST_DATA" ${ARGN})
  file(GLOB_RECURSE srcs CONFIGURE_DEPENDS
       ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/*.c)
  list(FILTER srcs EXCLUDE REGEX "(_test\\.cpp|/testing/.*|/fuzz/.*)$")
  # Each fuzz source defines the libFuzzer entry point, so none may share a
  # unity batch, whichever target compiles it.
  file(GLOB_RECURSE fuzz_all CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/fuzz/*.cpp)
  if(fuzz_all)
    set_source_files_properties(${fuzz_all} PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON)
  endif()
  add_library(${name} STATIC ${srcs})
  target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR})
  target_link_libraries(${name} PUBLIC ${M_DEPS})
  set_property(GLOBAL APPEND PROPERTY MARROWBY_LIBS ${name})
  marrowby_unity(${name})

  if(MARROWBY_TESTS)
    file(GLOB_RECURSE tsrcs CONFIGURE_DEPENDS
         ${CMAKE_CURRENT_SOURCE_DIR}/*_test.cpp
         ${CMAKE_CURRENT_SOURCE_DIR}/testing/*.cpp)
    if(tsrcs)
      add_executable(${name}_tests ${tsrcs})
      target_link_libraries(${name}_tests PRIVATE ${name} ${M_TEST_DEPS} GTest::gtest_main)
      add_test(NAME ${name} COMMAND ${name}_tests
               WORKING_DIRECTORY ${CMAKE_CURRENT_SOURCE_DIR})
      # (fuzz corpus replay into the test build hooks in here)
      marrowby_unity(${name}_tests)
      if(MARROWBY_PCH)
        marrowby_test_pch()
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
