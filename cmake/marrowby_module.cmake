# One static library per folder, built from every .cpp below it except tests
# and fuzz targets; one test executable per folder from its *_test.cpp files.
# New files are picked up without editing the folder's CMakeLists.txt.
include(${CMAKE_CURRENT_LIST_DIR}/fuzz_replay.cmake)
function(marrowby_module name)
  cmake_parse_arguments(M "" "" "DEPS;TEST_DEPS;TEST_DATA" ${ARGN})
  file(GLOB_RECURSE srcs CONFIGURE_DEPENDS
       ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/*.c)
  list(FILTER srcs EXCLUDE REGEX "(_test\\.cpp|/testing/.*|/fuzz/.*)$")
  add_library(${name} STATIC ${srcs})
  target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR})
  target_link_libraries(${name} PUBLIC ${M_DEPS})
  set_property(GLOBAL APPEND PROPERTY MARROWBY_LIBS ${name})

  if(MARROWBY_TESTS)
    file(GLOB_RECURSE tsrcs CONFIGURE_DEPENDS
         ${CMAKE_CURRENT_SOURCE_DIR}/*_test.cpp
         ${CMAKE_CURRENT_SOURCE_DIR}/testing/*.cpp)
    if(tsrcs)
      add_executable(${name}_tests ${tsrcs})
      target_link_libraries(${name}_tests PRIVATE ${name} ${M_TEST_DEPS} GTest::gtest_main)
      add_test(NAME ${name} COMMAND ${name}_tests
               WORKING_DIRECTORY ${CMAKE_CURRENT_SOURCE_DIR})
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
