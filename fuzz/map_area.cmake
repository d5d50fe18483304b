# Fuzz target of the area-file reader. The seeds are written at build time from the tests' own
# builders and from cuts of a real OpenArena area file.
set(_map_fuzz_dir ${CMAKE_CURRENT_LIST_DIR}/map)
set(_map_area_seeds ${CMAKE_BINARY_DIR}/fuzz-seeds/map_area)

add_executable(map_area_fuzz_seeds ${_map_fuzz_dir}/write_area_seeds.cpp)
target_link_libraries(map_area_fuzz_seeds PRIVATE sc_map sc_map_testing)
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
