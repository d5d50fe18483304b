# Fuzz target of the exporter's scene reading (through Assimp) and its writers, with small
# hand-written seed scenes.
sc_add_fuzzer(scene_export_fuzzer
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/rigwriter/scene_export_fuzzer.cpp
  LIBS rigwriter_core sc_maxsdk
  CORPUS ${CMAKE_CURRENT_LIST_DIR}/rigwriter/corpus
  MAXLEN 65536)

# Fuzz target of the X file check alone, in this process, with seeds in each form of the file and
# the kept inputs of the scene target's X files.
sc_add_fuzzer(x_file_counts_fuzzer
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/rigwriter/x_file_counts_fuzzer.cpp
  LIBS sc_maxsdk
  CORPUS ${CMAKE_CURRENT_LIST_DIR}/rigwriter/x_corpus
  MAXLEN 65536)
