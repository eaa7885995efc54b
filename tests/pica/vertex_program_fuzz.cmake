# libFuzzer target for the vertex-program translator; clang only. It translates random program and
# descriptor words at a random entry; each input has a time limit, so a translation that does not finish
# fails. The ordinary tests run the same driver over a fixed corpus and compile its translations.
if(CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
  add_executable(pica_vertex_program_fuzzer
    "${CMAKE_CURRENT_LIST_DIR}/support/VertexProgramFuzzDriver.cpp"
    "${CMAKE_CURRENT_LIST_DIR}/support/VertexProgramAssembler.cpp"
    "${CMAKE_CURRENT_LIST_DIR}/support/VertexProgramSamples.cpp"
    "${CMAKE_CURRENT_LIST_DIR}/support/FuzzCorpusMutator.cpp"
    "${PROJECT_SOURCE_DIR}/runtime/pica/shaders/VertexProgramInstruction.cpp"
    "${PROJECT_SOURCE_DIR}/runtime/pica/shaders/ControlFlowAnalyzer.cpp"
    "${PROJECT_SOURCE_DIR}/runtime/pica/shaders/GLSLGenerator.cpp"
    "${PROJECT_SOURCE_DIR}/runtime/pica/shaders/GLSLGeneratorArithmetic.cpp"
    "${PROJECT_SOURCE_DIR}/runtime/pica/shaders/VertexProgramDecompiler.cpp")
  target_compile_definitions(pica_vertex_program_fuzzer PRIVATE WEXOR_LIBFUZZER_ENTRY)
  target_compile_options(pica_vertex_program_fuzzer PRIVATE -fsanitize=fuzzer)
  target_link_options(pica_vertex_program_fuzzer PRIVATE -fsanitize=fuzzer)
  target_include_directories(pica_vertex_program_fuzzer PRIVATE "${PROJECT_SOURCE_DIR}")
  target_link_libraries(pica_vertex_program_fuzzer PRIVATE frelk_interfaces fmt::fmt)
  add_test(NAME pica_vertex_program_fuzz
    COMMAND pica_vertex_program_fuzzer -runs=20000 -seed=1 -max_len=4096 -timeout=10)
endif()
