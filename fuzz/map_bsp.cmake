# Fuzz targets of the BSP map reader and the shader-script reader. Their seeds are written at build
# time from the tests' hand-made map and from small OpenArena scripts.
set(_map_fuzz_dir ${CMAKE_CURRENT_LIST_DIR}/map)
set(_bsp_seeds ${CMAKE_BINARY_DIR}/fuzz-seeds/map_bsp)
set(_shader_seeds ${CMAKE_BINARY_DIR}/fuzz-seeds/map_shader)

add_executable(map_bsp_fuzz_seeds ${_map_fuzz_dir}/write_bsp_seeds.cpp)
target_link_libraries(map_bsp_fuzz_seeds PRIVATE sc_map sc_map_testing)
add_custom_command(OUTPUT ${_bsp_seeds}/stamp
  COMMAND map_bsp_fuzz_seeds ${_bsp_seeds} ${_shader_seeds}
  COMMAND ${CMAKE_COMMAND} -E touch ${_bsp_seeds}/stamp
  DEPENDS map_bsp_fuzz_seeds
  COMMENT "Writing the BSP and shader-script seed corpora")
add_custom_target(map_bsp_fuzz_seed_corpus DEPENDS ${_bsp_seeds}/stamp)

sc_add_fuzzer(bsp_file_fuzzer
  SOURCES ${_map_fuzz_dir}/bsp_file_fuzzer.cpp
  LIBS sc_map
  CORPUS ${_bsp_seeds}
  DICT ${_map_fuzz_dir}/bsp_file.dict)
add_dependencies(bsp_file_fuzzer map_bsp_fuzz_seed_corpus)

sc_add_fuzzer(shader_script_fuzzer
  SOURCES ${_map_fuzz_dir}/shader_script_fuzzer.cpp
  LIBS sc_map
  CORPUS ${_shader_seeds}
  DICT ${_map_fuzz_dir}/shader_script.dict)
add_dependencies(shader_script_fuzzer map_bsp_fuzz_seed_corpus)
