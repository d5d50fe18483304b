# The editor over a stand-in engine: opening, deleting one item and saving a 10,000-item space
# against 100 times the same on a 100-item space; and opening spaces of the sample's duck over the
# real engine, which it registers and which draws the sample's assets (built with rigwriter), and
# editing such spaces: the frames each edit draws and its time outside drawing.
if(TARGET roomwright_core)
  sc_add_benchmark(roomwright_bench SOURCES ${CMAKE_CURRENT_LIST_DIR}/roomwright_bench.cpp LIBS roomwright_core)
  if(TARGET roomwright_bench)
    add_dependencies(roomwright_bench Stagecaster regsvr rigwriter Rigwriter)
  endif()
endif()
