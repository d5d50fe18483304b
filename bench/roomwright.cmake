# The editor over a stand-in engine: opening, deleting one item and saving a 10,000-item space
# against 100 times the same on a 100-item space.
if(TARGET roomwright_core)
  sc_add_benchmark(roomwright_bench SOURCES ${CMAKE_CURRENT_LIST_DIR}/roomwright_bench.cpp LIBS roomwright_core)
endif()
