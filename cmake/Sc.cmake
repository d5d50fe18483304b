# Helpers shared by every module's CMakeLists.

# Adds every direct subfolder of the current source folder that has a CMakeLists.txt.
macro(sc_add_subdirectories)
  file(GLOB _sc_children LIST_DIRECTORIES true RELATIVE ${CMAKE_CURRENT_SOURCE_DIR} ${CMAKE_CURRENT_SOURCE_DIR}/*)
  list(SORT _sc_children)
  foreach(_sc_child ${_sc_children})
    if(IS_DIRECTORY ${CMAKE_CURRENT_SOURCE_DIR}/${_sc_child} AND EXISTS ${CMAKE_CURRENT_SOURCE_DIR}/${_sc_child}/CMakeLists.txt)
      add_subdirectory(${_sc_child})
    endif()
  endforeach()
endmacro()

# sc_add_gtest(NAME SOURCES a.cpp ... LIBS lib ... [LABELS l ...])
# One GoogleTest executable; each test case becomes one CTest test, discovered when CTest runs.
function(sc_add_gtest name)
  cmake_parse_arguments(T "" "" "SOURCES;LIBS;LABELS" ${ARGN})
  if(SC_FUZZ)
    return()
  endif()
  add_executable(${name} ${T_SOURCES})
  target_compile_definitions(${name} PRIVATE ${SC_TREE_DEFINITIONS})
  target_link_libraries(${name} PRIVATE ${T_LIBS} GTest::gmock GTest::gtest_main)
  gtest_discover_tests(${name} DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 120
    PROPERTIES LABELS "unit;${T_LABELS}" TIMEOUT 300)
endfunction()

# sc_add_benchmark(NAME SOURCES a.cpp ... LIBS lib ...)
function(sc_add_benchmark name)
  cmake_parse_arguments(B "" "" "SOURCES;LIBS" ${ARGN})
  if(NOT SC_BENCH OR SC_FUZZ)
    return()
  endif()
  find_package(benchmark REQUIRED)
  add_executable(${name} ${B_SOURCES})
  target_compile_definitions(${name} PRIVATE ${SC_TREE_DEFINITIONS})
  target_link_libraries(${name} PRIVATE ${B_LIBS} benchmark::benchmark benchmark::benchmark_main)
  set_property(GLOBAL APPEND PROPERTY SC_BENCHMARKS ${name})
endfunction()

# sc_add_fuzzer(NAME SOURCES a.cpp ... LIBS lib ... [CORPUS dir...] [DICT file] [MAXLEN bytes])
# Built only in the fuzz configuration. CORPUS names the target's kept inputs (seed corpora and
# saved findings). Two CTest tests run it through scripts/fuzz-target: fuzz-regress.NAME (label
# fuzz-regress) runs every kept input once; fuzz.NAME (label fuzz) fuzzes for SC_FUZZ_SECONDS
# with the random seed SC_FUZZ_SEED from the kept inputs alone, so that two runs do the same.
# The target's settings are written to fuzz-targets/NAME.env of the build folder, where
# scripts/fuzz finds them for a longer campaign. MAXLEN is the largest input tried (default
# 1 MiB; without it libFuzzer would stay at 4096 bytes or the largest seed). Crash inputs are
# kept under fuzz-artifacts/ of the build folder.
function(sc_add_fuzzer name)
  cmake_parse_arguments(F "" "DICT;MAXLEN" "SOURCES;LIBS;CORPUS" ${ARGN})
  if(NOT SC_FUZZ)
    return()
  endif()
  add_executable(${name} ${F_SOURCES})
  target_compile_definitions(${name} PRIVATE ${SC_TREE_DEFINITIONS})
  target_link_libraries(${name} PRIVATE ${F_LIBS})
  target_include_directories(${name} PRIVATE ${CMAKE_SOURCE_DIR}/fuzz/common)
  target_link_options(${name} PRIVATE -fsanitize=fuzzer)
  add_dependencies(sc_fuzzers ${name})
  if(NOT F_MAXLEN)
    set(F_MAXLEN 1048576)
  endif()
  set(_options "-rss_limit_mb=2048 -timeout=10 -max_len=${F_MAXLEN} -print_final_stats=1")
  if(F_DICT)
    string(APPEND _options " -dict='${F_DICT}'")
  endif()
  set(_seeds "")
  foreach(_corpus ${F_CORPUS})
    string(APPEND _seeds " '${_corpus}'")
  endforeach()
  set(_env ${CMAKE_BINARY_DIR}/fuzz-targets/${name}.env)
  file(GENERATE OUTPUT ${_env} CONTENT
"# Settings of the fuzz target ${name}, read by scripts/fuzz-target.
name=${name}
fuzzer='$<TARGET_FILE:${name}>'
options=\"${_options}\"
seeds=\"${_seeds}\"
work='${CMAKE_BINARY_DIR}/fuzz-corpus/${name}'
artifacts='${CMAKE_BINARY_DIR}/fuzz-artifacts/${name}-'
log='${CMAKE_BINARY_DIR}/fuzz-logs/${name}'
seconds=${SC_FUZZ_SECONDS}
seed=${SC_FUZZ_SEED}
")
  foreach(_mode regress timed)
    if(_mode STREQUAL "regress")
      set(_test fuzz-regress.${name})
      set(_label fuzz-regress)
    else()
      set(_test fuzz.${name})
      set(_label fuzz)
    endif()
    add_test(NAME ${_test}
      COMMAND ${CMAKE_COMMAND} -E env ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1
        ${CMAKE_SOURCE_DIR}/scripts/fuzz-target ${_mode} ${_env})
    set_tests_properties(${_test} PROPERTIES LABELS ${_label} TIMEOUT 900)
  endforeach()
endfunction()

# stb (Debian's libstb-dev): its headers' folder and its library, named once for every target
# that reads or writes images with it.
find_path(SC_STB_INCLUDE_DIR stb_image.h PATH_SUFFIXES stb REQUIRED)
add_library(sc_stb INTERFACE)
target_include_directories(sc_stb INTERFACE ${SC_STB_INCLUDE_DIR})
target_link_libraries(sc_stb INTERFACE stb)
