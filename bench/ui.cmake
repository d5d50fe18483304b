# A dialog of 200 controls per frame against the same quads and texts drawn straight through the
# sprite and the font.
sc_add_benchmark(ui_dialog_bench SOURCES ${CMAKE_CURRENT_LIST_DIR}/ui_dialog_bench.cpp LIBS sc_ui sc_d3d9_testing)
