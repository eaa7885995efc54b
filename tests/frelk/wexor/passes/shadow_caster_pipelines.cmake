# The caster pipelines are made from generated programs of the PICA tests: the game's model vertex program
# and the fragment generator's corpus.
target_sources(${target} PRIVATE "${PROJECT_SOURCE_DIR}/tests/pica/vertex/VertexShaderDraw.cpp"
  "${PROJECT_SOURCE_DIR}/tests/pica/vertex/GameVertexProgram.cpp"
  "${PROJECT_SOURCE_DIR}/tests/pica/support/VertexProgramAssembler.cpp"
  "${PROJECT_SOURCE_DIR}/tests/pica/support/PicaRegisterStateBuilder.cpp"
  "${PROJECT_SOURCE_DIR}/tests/pica/proctex/ProcTexFixture.cpp"
  "${PROJECT_SOURCE_DIR}/tests/pica/support/PicaFloatEncoders.cpp"
  "${PROJECT_SOURCE_DIR}/tests/pica/support/PicaCommandListBuilder.cpp")
