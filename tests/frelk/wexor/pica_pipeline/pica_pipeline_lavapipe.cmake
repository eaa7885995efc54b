# The packed vertex draw on lavapipe, in a process with lavapipe as the only driver.
wexor_add_lavapipe_test(frelk_pica_pipeline_tests frelk_pica_packed_vertex_lavapipe "PicaNriPackedVertexLavapipe.*")
# The surface lighting atlas pass over generated vertex shaders, and its program dump with the dump folder
# set from the start of the process.
target_sources(frelk_pica_pipeline_tests PRIVATE "${CMAKE_CURRENT_LIST_DIR}/support/SurfaceLightingAtlasFixture.cpp"
  "${PROJECT_SOURCE_DIR}/tests/pica/vertex/VertexShaderDraw.cpp" "${PROJECT_SOURCE_DIR}/tests/pica/vertex/GameVertexProgram.cpp"
  "${PROJECT_SOURCE_DIR}/tests/pica/support/VertexProgramAssembler.cpp"
  "${PROJECT_SOURCE_DIR}/tests/pica/support/PicaRegisterStateBuilder.cpp"
  "${PROJECT_SOURCE_DIR}/tests/pica/support/PicaFloatEncoders.cpp"
  "${PROJECT_SOURCE_DIR}/tests/pica/support/PicaCommandListBuilder.cpp")
target_link_libraries(frelk_pica_pipeline_tests PRIVATE frelk_vulkan_test_support)
wexor_add_lavapipe_test(frelk_pica_pipeline_tests frelk_pica_surface_lighting_lavapipe "PicaSurfaceLightingPassLavapipe.*")
wexor_add_isolated_test(frelk_pica_pipeline_tests frelk_pica_surface_lighting_dump
  "PicaSurfaceLightingDumpLavapipe.*"
  ENVIRONMENT "${WEXOR_LAVAPIPE_ENVIRONMENT}"
  "KESTROWE_SURFACE_LIGHTING_DUMP=${CMAKE_CURRENT_BINARY_DIR}/surface_lighting_dump")
