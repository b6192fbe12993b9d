# zelq_fuzz(<name> LIBS <libs...> [INCLUDES <dirs...>])
#   fuzz/<name>_fuzz.cpp of the calling folder: one reader of outside input
#   behind LLVMFuzzerTestOneInput. Its corpus, fuzz/corpus/<name>/, holds a
#   few seeds and every input that ever found a fault. Every build replays
#   the corpus as the test fuzz.<name> (no clang needed); with ZELQ_FUZZ
#   (clang, `./zelq fuzz`) the target is a libFuzzer program <name>_fuzz,
#   listed with its corpus in fuzz_targets.txt of the build folder.
#   fuzz/pending/<name>/ holds inputs that found a fault not mended yet; they
#   move into the corpus with the mend, and are not replayed until then.
#   ZELQ_FUZZ_REPLAY is defined in the replay, for a target that leaves out
#   of its fuzzing what the replay of its few inputs can afford.
function(zelq_fuzz name)
  cmake_parse_arguments(F "" "" "LIBS;INCLUDES" ${ARGN})
  set(source ${CMAKE_CURRENT_SOURCE_DIR}/fuzz/${name}_fuzz.cpp)
  set(corpus ${CMAKE_CURRENT_SOURCE_DIR}/fuzz/corpus/${name})
  if(ZELQ_FUZZ)
    set(target ${name}_fuzz)
  elseif(NOT ZELQ_THREADED_ONLY)
    set(target ${name}_fuzz_replay)
  else()
    return()
  endif()
  add_executable(${target} ${source})
  target_link_libraries(${target} PRIVATE ${F_LIBS} zelq_fuzz_support)
  target_include_directories(${target} PRIVATE ${F_INCLUDES})
  if(ZELQ_FUZZ)
    target_link_options(${target} PRIVATE -fsanitize=fuzzer)
    file(APPEND ${CMAKE_BINARY_DIR}/fuzz_targets.txt "${name} ${CMAKE_CURRENT_BINARY_DIR}/${target} ${corpus}\n")
  else()
    target_link_libraries(${target} PRIVATE zelq_fuzz_replay_main)
    target_compile_definitions(${target} PRIVATE ZELQ_FUZZ_REPLAY)
    add_test(NAME fuzz.${name} COMMAND ${target} ${corpus})
    set_tests_properties(fuzz.${name} PROPERTIES LABELS fuzz TIMEOUT 300)
  endif()
endfunction()

# What the fuzz build leaves without coverage feedback. The compiler does
# not track the list as a dependency: a copy named by its content makes an
# edit rebuild what it changes.
if(ZELQ_FUZZ)
  set(zelq_fuzz_ignore ${CMAKE_CURRENT_LIST_DIR}/fuzz_coverage_ignore.txt)
  file(SHA1 ${zelq_fuzz_ignore} zelq_fuzz_digest)
  string(SUBSTRING ${zelq_fuzz_digest} 0 12 zelq_fuzz_digest)
  set(zelq_fuzz_ignore_copy ${CMAKE_BINARY_DIR}/fuzz_coverage_ignore-${zelq_fuzz_digest}.txt)
  configure_file(${zelq_fuzz_ignore} ${zelq_fuzz_ignore_copy} COPYONLY)
  add_compile_options(-fsanitize-coverage-ignorelist=${zelq_fuzz_ignore_copy})
endif()
