# 10,000 live particles updated and drawn in batches of 500 per frame, against a plain loop over
# the same particle data filling and drawing the same buffer.
sc_add_benchmark(particle_bench SOURCES ${CMAKE_CURRENT_LIST_DIR}/particle_bench.cpp LIBS sc_render sc_d3d9_testing)
