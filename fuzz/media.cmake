# Fuzz target of the media graph's movie files (opened and decoded through FFmpeg), with small
# seed movies made with the ffmpeg program from its test sources.
sc_add_fuzzer(movie_file_fuzzer
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/media/movie_file_fuzzer.cpp
  LIBS sc_dshow sc_audio
  CORPUS ${CMAKE_CURRENT_LIST_DIR}/media/corpus
  MAXLEN 65536)
