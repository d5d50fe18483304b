# Fuzz target of the wave file reader, with a few small seed files.
sc_add_fuzzer(wave_reader_fuzzer
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/audio/wave_reader_fuzzer.cpp
  LIBS sc_audio
  CORPUS ${CMAKE_CURRENT_LIST_DIR}/audio/corpus
  DICT ${CMAKE_CURRENT_LIST_DIR}/audio/wave.dict)
