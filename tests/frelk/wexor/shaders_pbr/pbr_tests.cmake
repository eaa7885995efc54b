# The PBR rows edit shaders the PICA fragment generator makes, with the PICA tests' register builders.
target_sources(${target} PRIVATE "${PROJECT_SOURCE_DIR}/tests/pica/support/PicaRegisterStateBuilder.cpp"
  "${PROJECT_SOURCE_DIR}/tests/pica/support/PicaFloatEncoders.cpp"
  "${PROJECT_SOURCE_DIR}/tests/pica/support/PicaCommandListBuilder.cpp")
