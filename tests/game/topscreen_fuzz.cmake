# libFuzzer target over the texture override pack parser: a refusal carries a message and keeps the loaded
# records, an accepted pack holds only records that match their hashes. The test binary runs the same driver
# over random damage of a valid pack.
wexor_add_fuzz_target(topscreen_texture_pack
  SOURCES "${CMAKE_CURRENT_LIST_DIR}/topscreen/runtimes/support/TopScreenTexturePackFuzzDriver.cpp"
  DEFINITIONS WEXOR_LIBFUZZER_ENTRY
  LINKS wexor_topscreen
  ARGS -seed_inputs=${PROJECT_SOURCE_DIR}/tests/fixtures/topscreen/seed.wxtu -runs=20000 -seed=1 -max_len=4096)
