# The particle script compiler (any text as a .par script, then a few frames of the effect it
# gives) and the texture animation file reader (any bytes as the UTF-16 XML file).
sc_add_fuzzer(particle_script_fuzzer SOURCES ${CMAKE_CURRENT_LIST_DIR}/particle/particle_script_fuzzer.cpp
  LIBS sc_render CORPUS ${CMAKE_CURRENT_LIST_DIR}/particle/corpus
  DICT ${CMAKE_CURRENT_LIST_DIR}/particle/particle_script.dict)
sc_add_fuzzer(texture_animation_fuzzer
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/texture_animation/texture_animation_fuzzer.cpp
  LIBS sc_space CORPUS ${CMAKE_CURRENT_LIST_DIR}/texture_animation/corpus
  DICT ${CMAKE_CURRENT_LIST_DIR}/texture_animation/texture_animation.dict)
