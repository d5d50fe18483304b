# Allocations of a warm Present and of saving the back buffer as an image, frame after frame.
sc_add_benchmark(frame_output_bench SOURCES ${CMAKE_CURRENT_LIST_DIR}/frame_output_bench.cpp LIBS sc_d3dx sc_d3d9_testing)
