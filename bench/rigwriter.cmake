sc_add_benchmark(rigwriter_bench SOURCES ${CMAKE_CURRENT_LIST_DIR}/rigwriter_bench.cpp LIBS rigwriter_core sc_maxsdk)
