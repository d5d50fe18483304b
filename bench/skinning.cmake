# Skinning a character per frame through the renderer against the same blend as a plain loop.
sc_add_benchmark(skinning_bench SOURCES ${CMAKE_CURRENT_LIST_DIR}/skinning_bench.cpp LIBS sc_render)
