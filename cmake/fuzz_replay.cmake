# The fuzz targets of one module folder outside libFuzzer itself.
#
# Test build (MARROWBY_TESTS): each fuzz/fuzz_NAME.cpp is linked with
# fuzz_replay_main.cpp into fuzz_NAME_replay, registered as the test
# fuzz_NAME_replay, which feeds every file of fuzz/corpus_NAME/ (the seeds)
# and fuzz/crashes_NAME/ (saved findings, kept as fixtures) to the target's
# LLVMFuzzerTestOneInput under the build's own compiler and sanitizers, each
# input within a time limit (see fuzz_replay_main.cpp). A corpus_ or
# crashes_ folder that names no target stops the configuration.
# A folder's fuzz/make_seeds.cpp, when there is one, becomes make_seeds_MODULE
# (built only on request), the generator of that folder's seed files.
#
# libFuzzer build (MARROWBY_FUZZ): the module's library and its fuzz targets
# stop on the first UBSan report, so that libFuzzer saves the input as a crash.
set(MARROWBY_FUZZ_REPLAY_MAIN ${CMAKE_CURRENT_LIST_DIR}/fuzz_replay_main.cpp)

function(marrowby_fuzz_support name)
  set(deps ${ARGN})
  file(GLOB fsrcs CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/fuzz/fuzz_*.cpp)

  if(MARROWBY_FUZZ)
    target_compile_options(${name} PRIVATE -fno-sanitize-recover=undefined)
    foreach(fsrc ${fsrcs})
      get_filename_component(stem ${fsrc} NAME_WE)
      if(TARGET ${stem})
        target_compile_options(${stem} PRIVATE -fno-sanitize-recover=undefined)
        target_link_options(${stem} PRIVATE -fno-sanitize-recover=undefined)
      endif()
    endforeach()
  endif()

  # A seed or findings folder is replayed only by the target of its name: one
  # that names no target (a typo, a renamed target) would be skipped unseen.
  file(GLOB inputs LIST_DIRECTORIES true
       ${CMAKE_CURRENT_SOURCE_DIR}/fuzz/corpus_* ${CMAKE_CURRENT_SOURCE_DIR}/fuzz/crashes_*)
  foreach(folder ${inputs})
    get_filename_component(leaf ${folder} NAME)
    string(REGEX REPLACE "^(corpus|crashes)_" "" short ${leaf})
    if(IS_DIRECTORY ${folder} AND NOT EXISTS ${CMAKE_CURRENT_SOURCE_DIR}/fuzz/fuzz_${short}.cpp)
      message(FATAL_ERROR "${folder}: no fuzz target fuzz_${short}.cpp replays it")
    endif()
  endforeach()

  if(NOT MARROWBY_TESTS)
    return()
  endif()
  # The driver is compiled once and linked into every replay executable.
  if(fsrcs AND NOT TARGET marrowby_fuzz_replay_main)
    add_library(marrowby_fuzz_replay_main OBJECT ${MARROWBY_FUZZ_REPLAY_MAIN})
  endif()
  foreach(fsrc ${fsrcs})
    get_filename_component(stem ${fsrc} NAME_WE)
    string(REGEX REPLACE "^fuzz_" "" short ${stem})
    add_executable(${stem}_replay ${fsrc})
    target_link_libraries(${stem}_replay PRIVATE marrowby_fuzz_replay_main ${name} ${deps})
    add_test(NAME ${stem}_replay
             COMMAND ${stem}_replay corpus_${short} crashes_${short}
             WORKING_DIRECTORY ${CMAKE_CURRENT_SOURCE_DIR}/fuzz)
  endforeach()
  if(EXISTS ${CMAKE_CURRENT_SOURCE_DIR}/fuzz/make_seeds.cpp)
    add_executable(make_seeds_${name} EXCLUDE_FROM_ALL ${CMAKE_CURRENT_SOURCE_DIR}/fuzz/make_seeds.cpp)
    target_link_libraries(make_seeds_${name} PRIVATE ${name} ${deps})
  endif()
endfunction()
