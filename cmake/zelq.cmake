# Helpers shared by every folder.

# The test framework's headers are most of a test file's compile time: each
# test program parses them once. Only with clang: g++ 12 at -O2 then warns of
# string copies out of bounds that are not.
function(zelq_test_headers target)
  if(CMAKE_CXX_COMPILER_ID MATCHES "Clang")
    target_precompile_headers(${target} PRIVATE <gtest/gtest.h> <gmock/gmock.h>
      <functional> <map> <memory> <mutex> <string> <thread> <vector>)
  endif()
endfunction()

# zelq_tests(<name> LIBS <libs...>)
#   Builds tests/*.cpp of the calling folder into <name>_tests.  Files named
#   *_threaded_test.cpp go into <name>_threaded_tests instead, labelled
#   "threaded", which is also built and run under the thread sanitizer.
#   Each test runs with a fresh temporary ZELQ_ROOT (see testing/). The
#   timeout only guards against a hang: a test that takes 3 s alone takes
#   over 70 s on a loaded machine.
function(zelq_tests name)
  cmake_parse_arguments(T "" "" "LIBS" ${ARGN})
  file(GLOB all CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/tests/*.cpp)
  file(GLOB threaded CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/tests/*_threaded_test.cpp)
  set(plain ${all})
  if(threaded)
    list(REMOVE_ITEM plain ${threaded})
  endif()
  if(plain AND NOT ZELQ_THREADED_ONLY)
    add_executable(${name}_tests ${plain})
    target_link_libraries(${name}_tests PRIVATE ${T_LIBS} zelq_test_main)
    zelq_test_headers(${name}_tests)
    gtest_discover_tests(${name}_tests DISCOVERY_MODE PRE_TEST
      PROPERTIES LABELS "${name}" TIMEOUT 300)
  endif()
  if(threaded)
    add_executable(${name}_threaded_tests ${threaded})
    target_link_libraries(${name}_threaded_tests PRIVATE ${T_LIBS} zelq_test_main)
    zelq_test_headers(${name}_threaded_tests)
    gtest_discover_tests(${name}_threaded_tests DISCOVERY_MODE PRE_TEST
      PROPERTIES LABELS threaded TIMEOUT 300)
  endif()
endfunction()

# zelq_library(<name> [PUBLIC_LIBS ...] [PRIVATE_LIBS ...]) : src/*.cpp of the
# calling folder, include/ (when there is one) as its public headers, src/ as
# its private ones.
function(zelq_library name)
  cmake_parse_arguments(L "" "" "PUBLIC_LIBS;PRIVATE_LIBS" ${ARGN})
  file(GLOB srcs CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/src/*.cpp)
  add_library(${name} STATIC ${srcs})
  if(EXISTS ${CMAKE_CURRENT_SOURCE_DIR}/include)
    target_include_directories(${name} PUBLIC ${CMAKE_CURRENT_SOURCE_DIR}/include)
  endif()
  target_include_directories(${name} PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/src)
  target_link_libraries(${name} PUBLIC ${L_PUBLIC_LIBS} PRIVATE ${L_PRIVATE_LIBS})
endfunction()

# zelq_program(<target>): a program a user starts. Its C++ runtime is linked
# in, not loaded: the shared one's thousands of symbols are bound at every
# start. The sanitizers bring their own allocator hooks and want the shared.
function(zelq_program target)
  if(ZELQ_SANITIZE STREQUAL "none" AND NOT ZELQ_FUZZ)
    target_link_options(${target} PRIVATE -static-libstdc++ -static-libgcc -Wl,-O1)
  endif()
endfunction()

# A benchmark's rows with their ratios and references: zelq/bench_rows.h.
if(NOT TARGET zelq_bench_support)
  add_library(zelq_bench_support INTERFACE)
  target_include_directories(zelq_bench_support INTERFACE ${PROJECT_SOURCE_DIR}/testing/bench)
endif()

# zelq_benchmark(<name> <sources> LIBS ...): built only in the plain build.
function(zelq_benchmark name)
  cmake_parse_arguments(B "" "" "LIBS" ${ARGN})
  if(ZELQ_SANITIZE STREQUAL "none" AND NOT ZELQ_THREADED_ONLY)
    find_package(benchmark QUIET)
    if(benchmark_FOUND)
      add_executable(${name} ${B_UNPARSED_ARGUMENTS})
      target_link_libraries(${name} PRIVATE ${B_LIBS} benchmark::benchmark zelq_bench_support)
    endif()
  endif()
endfunction()

# zelq_runs_daemon(<target>): the target starts zelqbusd and its front panel
# zelqbusctl in processes of their own. Both are built before it; their
# paths are ZELQBUSD_PATH and ZELQBUSCTL_PATH.
function(zelq_runs_daemon target)
  add_dependencies(${target} zelqbusd zelqbusctl)
  target_compile_definitions(${target} PRIVATE ZELQBUSD_PATH="$<TARGET_FILE:zelqbusd>"
                                               ZELQBUSCTL_PATH="$<TARGET_FILE:zelqbusctl>")
endfunction()
