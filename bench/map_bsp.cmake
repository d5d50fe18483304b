# Loading the largest OpenArena map against reading its bytes.
sc_add_benchmark(map_bsp_bench
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/map/bsp_load_bench.cpp LIBS sc_map sc_map_testing sc_d3d9_testing)
