# The libFuzzer targets need clang; they are built as a project of their own with it and run
# briefly as part of the test suite.
include(ExternalProject)
find_program(ROAMSYNC_CLANGXX NAMES clang++ clang++-14)
if(NOT ROAMSYNC_CLANGXX)
  message(STATUS "clang++ not found: fuzz targets are not built")
  return()
endif()

set(ROAMSYNC_FUZZ_SECONDS 30 CACHE STRING "Seconds each fuzz target runs in the test suite")
set(fuzz_binary_dir ${CMAKE_BINARY_DIR}/fuzz)
ExternalProject_Add(roamsync_fuzz
  SOURCE_DIR ${PROJECT_SOURCE_DIR}/fuzz
  BINARY_DIR ${fuzz_binary_dir}
  CMAKE_ARGS -DCMAKE_CXX_COMPILER=${ROAMSYNC_CLANGXX} -DCMAKE_BUILD_TYPE=RelWithDebInfo -G Ninja
  BUILD_ALWAYS ON
  INSTALL_COMMAND ""
)

foreach(target frame_receiver_fuzz file_readers_fuzz)
  # New inputs go to a corpus in the build tree; the seeds in the source tree stay untouched.
  file(MAKE_DIRECTORY ${CMAKE_BINARY_DIR}/fuzz-corpus/${target})
  add_test(NAME fuzz.${target}
    COMMAND ${fuzz_binary_dir}/${target} -max_total_time=${ROAMSYNC_FUZZ_SECONDS} -rss_limit_mb=2048
            -print_final_stats=1 -artifact_prefix=${CMAKE_BINARY_DIR}/fuzz-corpus/
            ${CMAKE_BINARY_DIR}/fuzz-corpus/${target} ${PROJECT_SOURCE_DIR}/fuzz/corpus/${target})
  set_tests_properties(fuzz.${target} PROPERTIES TIMEOUT 300)
endforeach()
