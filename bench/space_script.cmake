# Reading and writing a large space script against pugixml parsing the same text alone.
find_package(pugixml REQUIRED)
sc_add_benchmark(space_script_bench SOURCES ${CMAKE_CURRENT_LIST_DIR}/space_script_bench.cpp
                 LIBS sc_space sc_space_testing pugixml::pugixml)
if(TARGET space_script_bench)
  # The duck rows open the sample's assets, which scripts/sample-assets exports with rigwriter.
  add_dependencies(space_script_bench rigwriter Rigwriter)
endif()
