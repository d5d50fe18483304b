# A frame of the largest OpenArena map through the renderer against the same triangles drawn with
# plain per-material draws on the graphics layer.
sc_add_benchmark(render_frame_bench
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/render/frame_bench.cpp LIBS sc_render sc_map_testing sc_d3d9_testing)
