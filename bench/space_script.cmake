# Reading and writing a large space script against pugixml parsing the same text alone.
find_package(pugixml REQUIRED)
sc_add_benchmark(space_script_bench SOURCES ${CMAKE_CURRENT_LIST_DIR}/space_script_bench.cpp
                 LIBS sc_space pugixml::pugixml)
