# libFuzzer targets for the command-list intake, the draw-state decoder and fragment-shader generation. The
# ordinary tests run the same drivers over fixed corpora, so builds without libFuzzer cover them too.
wexor_add_fuzz_target(pica_command_list
  SOURCES "${CMAKE_CURRENT_LIST_DIR}/support/CommandListFuzzDriver.cpp"
          "${CMAKE_CURRENT_LIST_DIR}/support/FuzzCorpusMutator.cpp"
          "${CMAKE_CURRENT_LIST_DIR}/support/PicaCaptureMemoryFixture.cpp"
          "${CMAKE_CURRENT_LIST_DIR}/support/PicaCommandListBuilder.cpp"
          "${CMAKE_CURRENT_LIST_DIR}/support/PicaFloatEncoders.cpp"
          "${CMAKE_CURRENT_LIST_DIR}/support/PicaRegisterStateBuilder.cpp"
  DEFINITIONS WEXOR_LIBFUZZER_ENTRY
  LINKS wexor_pica
  ARGS -runs=20000 -seed=1 -max_len=4096)
wexor_add_fuzz_target(pica_draw_state
  SOURCES "${CMAKE_CURRENT_LIST_DIR}/support/DrawStateFuzzDriver.cpp"
          "${CMAKE_CURRENT_LIST_DIR}/support/FuzzCorpusMutator.cpp"
  DEFINITIONS WEXOR_LIBFUZZER_ENTRY
  LINKS wexor_pica
  ARGS -runs=50000 -seed=1 -max_len=4096)
# Generation from random register files in both modes: no crash, every refusal one of its messages.
wexor_add_fuzz_target(pica_fragment_shader
  SOURCES "${CMAKE_CURRENT_LIST_DIR}/support/FragmentShaderFuzzDriver.cpp"
          "${CMAKE_CURRENT_LIST_DIR}/support/FuzzCorpusMutator.cpp"
          "${CMAKE_CURRENT_LIST_DIR}/support/PicaCommandListBuilder.cpp"
          "${CMAKE_CURRENT_LIST_DIR}/support/PicaFloatEncoders.cpp"
          "${CMAKE_CURRENT_LIST_DIR}/support/PicaRegisterStateBuilder.cpp"
  DEFINITIONS WEXOR_LIBFUZZER_ENTRY
  LINKS wexor_pica
  ARGS -runs=5000 -seed=1 -max_len=4096)
