# The particle script compiler (any text as a .par script, then a few frames of the effect it
# gives). The texture animation file has its target with the space ones (space.cmake).
sc_add_fuzzer(particle_script_fuzzer SOURCES ${CMAKE_CURRENT_LIST_DIR}/particle/particle_script_fuzzer.cpp
  LIBS sc_render CORPUS ${CMAKE_CURRENT_LIST_DIR}/particle/corpus
  DICT ${CMAKE_CURRENT_LIST_DIR}/particle/particle_script.dict)
