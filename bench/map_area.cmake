# Area-file loading and area queries on a real OpenArena map.
set(_map_tests_dir ${CMAKE_SOURCE_DIR}/Ctrl/Stagecaster/map/tests)
find_package(PkgConfig REQUIRED)
pkg_check_modules(SC_BENCH_LIBZIP REQUIRED IMPORTED_TARGET libzip)
sc_add_benchmark(map_area_bench
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/map/area_queries_bench.cpp ${_map_tests_dir}/OpenArenaFixture.cpp
  LIBS sc_map PkgConfig::SC_BENCH_LIBZIP)
if(TARGET map_area_bench)
  target_include_directories(map_area_bench PRIVATE ${_map_tests_dir})
endif()
