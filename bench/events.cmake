# Raised events through the host's echo, matching and the dispatcher, in one process.
sc_add_benchmark(event_round_trip_bench SOURCES ${CMAKE_CURRENT_LIST_DIR}/event_round_trip_bench.cpp
  LIBS sc_space)
