# Grass sources need an applied texture-coordinate transform: the real decoder reads the game-idiom vertex
# program that the PICA tests' builders generate.
target_sources(frelk_vulkan_grass_tests PRIVATE
  "${PROJECT_SOURCE_DIR}/tests/pica/vertex/GameVertexProgram.cpp"
  "${PROJECT_SOURCE_DIR}/tests/pica/vertex/VertexShaderDraw.cpp"
  "${PROJECT_SOURCE_DIR}/tests/pica/support/PicaRegisterStateBuilder.cpp"
  "${PROJECT_SOURCE_DIR}/tests/pica/support/PicaCommandListBuilder.cpp"
  "${PROJECT_SOURCE_DIR}/tests/pica/support/PicaFloatEncoders.cpp"
  "${PROJECT_SOURCE_DIR}/tests/pica/support/VertexProgramAssembler.cpp")
