# The vertex pose against a generated vertex shader drawn on lavapipe: the program is assembled by the PICA
# tests' assembler and generated through their draw wrapper.
target_sources(frelk_shadows_tests PRIVATE "${PROJECT_SOURCE_DIR}/tests/pica/vertex/VertexShaderDraw.cpp"
  "${PROJECT_SOURCE_DIR}/tests/pica/support/VertexProgramAssembler.cpp"
  "${PROJECT_SOURCE_DIR}/tests/pica/support/PicaRegisterStateBuilder.cpp"
  "${PROJECT_SOURCE_DIR}/tests/pica/support/PicaFloatEncoders.cpp"
  "${PROJECT_SOURCE_DIR}/tests/pica/support/PicaCommandListBuilder.cpp")
wexor_add_lavapipe_test(frelk_shadows_tests frelk_vertex_pose_lavapipe "VertexGeometryPoseLavapipe.*")
