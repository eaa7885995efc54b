# libFuzzer target for the vertex-program translator and the vertex shader generator. It translates random
# program and descriptor words at a random entry and generates their shader, recognisers included, for
# output maps drawn from the words; each input has a time limit, so a translation that does not finish
# fails. The ordinary tests run the same driver over a fixed corpus and compile its translations.
wexor_add_fuzz_target(pica_vertex_program
  SOURCES "${CMAKE_CURRENT_LIST_DIR}/support/VertexProgramFuzzDriver.cpp"
          "${CMAKE_CURRENT_LIST_DIR}/support/VertexProgramAssembler.cpp"
          "${CMAKE_CURRENT_LIST_DIR}/support/VertexProgramSamples.cpp"
          "${CMAKE_CURRENT_LIST_DIR}/support/FuzzCorpusMutator.cpp"
          "${CMAKE_CURRENT_LIST_DIR}/support/PicaRegisterStateBuilder.cpp"
          "${CMAKE_CURRENT_LIST_DIR}/support/PicaCommandListBuilder.cpp"
          "${CMAKE_CURRENT_LIST_DIR}/support/PicaFloatEncoders.cpp"
  DEFINITIONS WEXOR_LIBFUZZER_ENTRY
  LINKS wexor_pica
  ARGS -runs=20000 -seed=1 -max_len=4096 -timeout=10)
