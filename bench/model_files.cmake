# The model readers loading .cha and .ani files from memory against a copy of the same bytes.
sc_add_benchmark(model_files_bench SOURCES ${CMAKE_CURRENT_LIST_DIR}/model_files_bench.cpp LIBS sc_render)
if(TARGET model_files_bench)
  target_include_directories(model_files_bench PRIVATE ${CMAKE_SOURCE_DIR}/Ctrl/Stagecaster/render/tests)
endif()
