# The registry file of one root key, read through the registry calls and written back.
sc_add_fuzzer(registry_fuzzer SOURCES ${CMAKE_CURRENT_LIST_DIR}/win/registry_fuzzer.cpp
  LIBS sc_win CORPUS ${CMAKE_CURRENT_LIST_DIR}/win/corpus DICT ${CMAKE_CURRENT_LIST_DIR}/win/registry.dict)
