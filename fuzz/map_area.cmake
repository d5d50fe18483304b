# Fuzz target of the area-file reader. The seeds are written at build time from the tests' own
# builders and from cuts of a real OpenArena area file.
set(_map_fuzz_dir ${CMAKE_CURRENT_LIST_DIR}/map)
set(_map_tests_dir ${CMAKE_SOURCE_DIR}/Ctrl/Stagecaster/map/tests)
set(_map_area_seeds ${CMAKE_BINARY_DIR}/fuzz-seeds/map_area)

find_package(PkgConfig REQUIRED)
pkg_check_modules(SC_FUZZ_LIBZIP REQUIRED IMPORTED_TARGET libzip)
add_executable(map_area_fuzz_seeds ${_map_fuzz_dir}/write_area_seeds.cpp
  ${_map_tests_dir}/AreaTestSupport.cpp ${_map_tests_dir}/OpenArenaFixture.cpp)
target_include_directories(map_area_fuzz_seeds PRIVATE ${_map_tests_dir})
target_link_libraries(map_area_fuzz_seeds PRIVATE sc_map PkgConfig::SC_FUZZ_LIBZIP)
add_custom_command(OUTPUT ${_map_area_seeds}/stamp
  COMMAND map_area_fuzz_seeds ${_map_area_seeds}
  COMMAND ${CMAKE_COMMAND} -E touch ${_map_area_seeds}/stamp
  DEPENDS map_area_fuzz_seeds
  COMMENT "Writing the area-file seed corpus")
add_custom_target(map_area_fuzz_seed_corpus DEPENDS ${_map_area_seeds}/stamp)

sc_add_fuzzer(area_file_fuzzer
  SOURCES ${_map_fuzz_dir}/area_file_fuzzer.cpp
  LIBS sc_map
  CORPUS ${_map_area_seeds}
  DICT ${_map_fuzz_dir}/area_file.dict)
add_dependencies(area_file_fuzzer map_area_fuzz_seed_corpus)
