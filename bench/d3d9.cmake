# Textured triangles through the device against the same triangles drawn with plain GL.
find_package(PkgConfig REQUIRED)
pkg_check_modules(SC_BENCH_EGL REQUIRED IMPORTED_TARGET egl)
sc_add_benchmark(d3d9_bench SOURCES ${CMAKE_CURRENT_LIST_DIR}/d3d9_bench.cpp LIBS sc_d3d9 sc_d3d9_testing PkgConfig::SC_BENCH_EGL)
