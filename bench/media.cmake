# Sounds started and stopped through the framework's sound classes against the same OpenAL calls
# made directly, and movie frames decoded and drawn by the media graph against FFmpeg alone.
find_package(OpenAL)
find_package(PkgConfig REQUIRED)
pkg_check_modules(SC_BENCH_FFMPEG IMPORTED_TARGET libavformat libavcodec libavutil libswscale)
if(OPENAL_FOUND AND SC_BENCH_FFMPEG_FOUND)
  sc_add_benchmark(media_bench SOURCES ${CMAKE_CURRENT_LIST_DIR}/media_bench.cpp
    LIBS sc_framework sc_dshow sc_dshow_testing sc_com sc_win ${OPENAL_LIBRARY} PkgConfig::SC_BENCH_FFMPEG)
  if(TARGET media_bench)
    target_include_directories(media_bench PRIVATE ${OPENAL_INCLUDE_DIR})
  endif()
endif()
