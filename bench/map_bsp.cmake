# Loading the largest OpenArena map against reading its bytes.
set(_map_tests_dir ${CMAKE_SOURCE_DIR}/Ctrl/Stagecaster/map/tests)
find_package(PkgConfig REQUIRED)
pkg_check_modules(SC_BENCH_BSP_LIBZIP REQUIRED IMPORTED_TARGET libzip)
sc_add_benchmark(map_bsp_bench
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/map/bsp_load_bench.cpp ${_map_tests_dir}/OpenArenaFixture.cpp
  LIBS sc_map PkgConfig::SC_BENCH_BSP_LIBZIP)
if(TARGET map_bsp_bench)
  target_include_directories(map_bsp_bench PRIVATE ${_map_tests_dir})
endif()
