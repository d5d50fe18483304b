# 200 Characters walking on the largest OpenArena map against the same number of bare map traces.
sc_add_benchmark(actor_walk_bench
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/actor_walk_bench.cpp LIBS sc_space sc_space_testing sc_map_testing)
