# libFuzzer targets for the two state-document restores (the input bytes as JSON text) and the raw draw
# loader (the input bytes as a recording). The ordinary tests run the same driver over fixed corpora, so
# builds without libFuzzer cover them too.
foreach(fuzz_target frontend_state submission_state raw_draws)
  string(TOUPPER "WEXOR_FUZZ_${fuzz_target}" fuzz_define)
  wexor_add_fuzz_target(pica_${fuzz_target}
    SOURCES "${CMAKE_CURRENT_LIST_DIR}/support/StateDocumentFuzzDriver.cpp"
            "${CMAKE_CURRENT_LIST_DIR}/support/FuzzCorpusMutator.cpp"
            "${CMAKE_CURRENT_LIST_DIR}/support/PicaCaptureMemoryFixture.cpp"
            "${CMAKE_CURRENT_LIST_DIR}/support/PicaCommandListBuilder.cpp"
            "${CMAKE_CURRENT_LIST_DIR}/support/PicaFloatEncoders.cpp"
            "${CMAKE_CURRENT_LIST_DIR}/support/PicaRegisterStateBuilder.cpp"
    DEFINITIONS WEXOR_LIBFUZZER_ENTRY ${fuzz_define}
    LINKS wexor_pica
    ARGS -runs=2000 -seed=1 -max_len=65536)
endforeach()
