# The rigwriter program exporting Assimp's test models, against a process that only imports them.
find_package(assimp QUIET)
if(assimp_FOUND)
  sc_add_benchmark(rigwriter_export_bench SOURCES ${CMAKE_CURRENT_LIST_DIR}/rigwriter_export_bench.cpp
    LIBS assimp::assimp)
endif()
if(TARGET rigwriter_export_bench)
  add_dependencies(rigwriter_export_bench rigwriter Rigwriter)
  target_compile_definitions(rigwriter_export_bench PRIVATE RIGWRITER_HOST="$<TARGET_FILE:rigwriter>")
endif()
