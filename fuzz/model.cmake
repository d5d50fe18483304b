# Fuzz targets of the model file readers (.cha, .ani, .obj). The seed corpus is written at build
# time by the tests' fixture writer, so it follows the format as the tests describe it.
set(_model_fuzz_dir ${CMAKE_CURRENT_LIST_DIR}/model)
set(_model_seeds ${CMAKE_BINARY_DIR}/fuzz-seeds/model)

add_executable(model_fuzz_seeds ${_model_fuzz_dir}/write_seeds.cpp)
target_link_libraries(model_fuzz_seeds PRIVATE sc_render_testing)
add_custom_command(OUTPUT ${_model_seeds}/stamp
  COMMAND model_fuzz_seeds ${_model_seeds}
  COMMAND ${CMAKE_COMMAND} -E touch ${_model_seeds}/stamp
  DEPENDS model_fuzz_seeds
  COMMENT "Writing the model reader seed corpus")
add_custom_target(model_fuzz_seed_corpus DEPENDS ${_model_seeds}/stamp)

foreach(_kind cha ani obj)
  sc_add_fuzzer(${_kind}_reader_fuzzer
    SOURCES ${_model_fuzz_dir}/${_kind}_reader_fuzzer.cpp
    LIBS sc_render
    CORPUS ${_model_seeds}/${_kind}
    DICT ${_model_fuzz_dir}/model_files.dict)
  add_dependencies(${_kind}_reader_fuzzer model_fuzz_seed_corpus)
endforeach()
