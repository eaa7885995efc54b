# libFuzzer target for the texture decoder over random format, extent and texel bytes. The ordinary tests run
# the same driver over a fixed corpus, so builds without libFuzzer cover it too.
wexor_add_fuzz_target(pica_texture_decode
  SOURCES "${CMAKE_CURRENT_LIST_DIR}/support/TextureDecodeFuzzDriver.cpp"
          "${CMAKE_CURRENT_LIST_DIR}/support/FuzzCorpusMutator.cpp"
  DEFINITIONS WEXOR_LIBFUZZER_ENTRY
  LINKS wexor_pica
  ARGS -runs=20000 -seed=1 -max_len=70000)
