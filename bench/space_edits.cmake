# The messages the editor sends the engine for an undo, a paste and a delete, on a space of one
# duck and of 10,000: the engine's time for each, without drawing.
sc_add_benchmark(space_edits_bench SOURCES ${CMAKE_CURRENT_LIST_DIR}/space_edits_bench.cpp LIBS sc_space)
if(TARGET space_edits_bench)
  add_dependencies(space_edits_bench rigwriter Rigwriter)
endif()
