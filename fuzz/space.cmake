# The space with a headless device (scripts drawn, with name-tag fonts and texture animations
# from a small style written at first use), the texture animation file, and the FireEvent
# message a host echoes back.
set(_space_fuzz_dir ${CMAKE_CURRENT_LIST_DIR}/space)
sc_add_fuzzer(space_device_fuzzer SOURCES ${_space_fuzz_dir}/space_device_fuzzer.cpp
  LIBS sc_space sc_stb CORPUS ${_space_fuzz_dir}/device_corpus
  DICT ${CMAKE_CURRENT_LIST_DIR}/space_script/space_script.dict MAXLEN 1048576)
sc_add_fuzzer(texture_animation_fuzzer SOURCES ${_space_fuzz_dir}/texture_animation_fuzzer.cpp
  LIBS sc_space sc_space_testing sc_stb CORPUS ${_space_fuzz_dir}/animation_corpus DICT ${_space_fuzz_dir}/texture_animation.dict)
sc_add_fuzzer(fire_event_fuzzer SOURCES ${_space_fuzz_dir}/fire_event_fuzzer.cpp
  LIBS sc_space CORPUS ${_space_fuzz_dir}/fire_event_corpus DICT ${_space_fuzz_dir}/fire_event.dict)
