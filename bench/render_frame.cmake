# A frame of the largest OpenArena map through the renderer against the same triangles drawn with
# plain per-material draws on the graphics layer.
set(_map_tests_dir ${CMAKE_SOURCE_DIR}/Ctrl/Stagecaster/map/tests)
find_package(PkgConfig REQUIRED)
pkg_check_modules(SC_BENCH_FRAME_LIBZIP REQUIRED IMPORTED_TARGET libzip)
sc_add_benchmark(render_frame_bench
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/render/frame_bench.cpp ${_map_tests_dir}/OpenArenaFixture.cpp
  LIBS sc_render PkgConfig::SC_BENCH_FRAME_LIBZIP)
if(TARGET render_frame_bench)
  target_include_directories(render_frame_bench PRIVATE ${_map_tests_dir})
endif()
