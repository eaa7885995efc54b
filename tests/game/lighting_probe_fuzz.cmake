# libFuzzer target over the lighting probe: random guest bytes and entry sequences never throw or crash
# and keep every published snapshot within its capacity. The test binary runs the same driver over random
# inputs of a fixed seed.
wexor_add_fuzz_target(lighting_probe
  SOURCES "${CMAKE_CURRENT_LIST_DIR}/environment/probe/support/LightingProbeFuzzDriver.cpp"
  DEFINITIONS WEXOR_LIBFUZZER_ENTRY
  LINKS wexor_game_environment
  ARGS -runs=3000 -seed=1 -max_len=20000)
