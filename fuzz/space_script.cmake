# The space script readers and writer: any text handed to ResetView, then the script written
# from the space it leaves, read back into a fresh space.
sc_add_fuzzer(space_script_fuzzer SOURCES ${CMAKE_CURRENT_LIST_DIR}/space_script/space_script_fuzzer.cpp
  LIBS sc_space sc_space_testing CORPUS ${CMAKE_CURRENT_LIST_DIR}/space_script/corpus
  DICT ${CMAKE_CURRENT_LIST_DIR}/space_script/space_script.dict)
