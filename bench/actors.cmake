# 200 Characters walking on the largest OpenArena map against the same number of bare map traces.
set(_actors_map_tests_dir ${CMAKE_SOURCE_DIR}/Ctrl/Stagecaster/map/tests)
find_package(PkgConfig REQUIRED)
pkg_check_modules(SC_BENCH_ACTORS_LIBZIP REQUIRED IMPORTED_TARGET libzip)
sc_add_benchmark(actor_walk_bench
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/actor_walk_bench.cpp ${_actors_map_tests_dir}/OpenArenaFixture.cpp
  LIBS sc_space PkgConfig::SC_BENCH_ACTORS_LIBZIP)
if(TARGET actor_walk_bench)
  target_include_directories(actor_walk_bench PRIVATE ${_actors_map_tests_dir})
endif()
