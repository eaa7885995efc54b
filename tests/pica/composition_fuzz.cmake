# libFuzzer target for the composition tracker. The ordinary tests run the same driver over a fixed corpus,
# so builds without libFuzzer cover it too.
wexor_add_fuzz_target(pica_composition
  SOURCES "${CMAKE_CURRENT_LIST_DIR}/composition/support/CompositionFuzzDriver.cpp"
  DEFINITIONS WEXOR_LIBFUZZER_ENTRY
  LINKS wexor_pica
  ARGS -runs=20000 -seed=1 -max_len=1024)
