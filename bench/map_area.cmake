# Area-file loading and area queries on a real OpenArena map.
sc_add_benchmark(map_area_bench
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/map/area_queries_bench.cpp LIBS sc_map sc_map_testing)
