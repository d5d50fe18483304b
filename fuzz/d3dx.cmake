# The image decoders of the texture loader. The seeds, one small image per format and variant,
# are written at build time; corpus/ keeps the findings.
set(_d3dx_fuzz_dir ${CMAKE_CURRENT_LIST_DIR}/d3dx)
set(_image_seeds ${CMAKE_BINARY_DIR}/fuzz-seeds/image)
add_executable(image_fuzz_seeds ${_d3dx_fuzz_dir}/write_image_seeds.cpp)
target_link_libraries(image_fuzz_seeds PRIVATE sc_stb)
add_custom_command(OUTPUT ${_image_seeds}/stamp
  COMMAND image_fuzz_seeds ${_image_seeds}
  COMMAND ${CMAKE_COMMAND} -E touch ${_image_seeds}/stamp
  DEPENDS image_fuzz_seeds
  COMMENT "Writing the image decoder seed corpus")
add_custom_target(image_fuzz_seed_corpus DEPENDS ${_image_seeds}/stamp)

sc_add_fuzzer(image_decoder_fuzzer SOURCES ${_d3dx_fuzz_dir}/image_decoder_fuzzer.cpp
  LIBS sc_d3dx sc_d3d9 CORPUS ${_image_seeds} ${_d3dx_fuzz_dir}/corpus DICT ${_d3dx_fuzz_dir}/image.dict MAXLEN 1048576)
add_dependencies(image_decoder_fuzzer image_fuzz_seed_corpus)
