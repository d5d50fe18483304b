# Fuzz target of the exporter's scene reading (through Assimp) and its writers, with small
# hand-written seed scenes.
sc_add_fuzzer(scene_export_fuzzer
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/rigwriter/scene_export_fuzzer.cpp
  LIBS rigwriter_core sc_maxsdk
  CORPUS ${CMAKE_CURRENT_LIST_DIR}/rigwriter/corpus
  MAXLEN 65536)
