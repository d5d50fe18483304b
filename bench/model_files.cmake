# The model readers loading .cha and .ani files from memory against a copy of the same bytes.
sc_add_benchmark(model_files_bench SOURCES ${CMAKE_CURRENT_LIST_DIR}/model_files_bench.cpp
  LIBS sc_render sc_render_testing)
if(TARGET model_files_bench)
  # The files rigwriter exports from three of Debian's Assimp test models, when they are installed.
  set(_models /usr/share/assimp/models)
  set(_exported ${CMAKE_CURRENT_BINARY_DIR}/exported-models)
  set(_scenes X/BCN_Epileptic.X X/Testwuson.X FBX/animation_with_skeleton.fbx)
  set(_outputs)
  set(_commands)
  foreach(_scene ${_scenes})
    if(EXISTS ${_models}/${_scene})
      get_filename_component(_stem ${_scene} NAME_WE)
      list(APPEND _outputs ${_exported}/${_stem}.cha ${_exported}/${_stem}.ani)
      list(APPEND _commands
        COMMAND rigwriter ${_models}/${_scene} ${_exported}/${_stem}.cha
        COMMAND rigwriter ${_models}/${_scene} ${_exported}/${_stem}.ani)
    endif()
  endforeach()
  if(TARGET rigwriter AND _outputs)
    add_custom_command(OUTPUT ${_outputs}
      COMMAND ${CMAKE_COMMAND} -E make_directory ${_exported}
      ${_commands}
      DEPENDS rigwriter Rigwriter
      COMMENT "Exporting the Assimp test models read by model_files_bench")
    add_custom_target(model_files_bench_exports DEPENDS ${_outputs})
    add_dependencies(model_files_bench model_files_bench_exports)
    target_compile_definitions(model_files_bench PRIVATE EXPORTED_MODELS_DIR="${_exported}")
  endif()
endif()
