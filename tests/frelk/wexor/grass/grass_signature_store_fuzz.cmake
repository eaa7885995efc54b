# libFuzzer target over the signature store reader: the store file is outside input. The ordinary tests
# run the same driver over fixed inputs.
wexor_add_fuzz_target(grass_signature_store
  SOURCES "${CMAKE_CURRENT_LIST_DIR}/textures/support/GrassSignatureStoreFuzzDriver.cpp"
  DEFINITIONS WEXOR_LIBFUZZER_ENTRY=RunGrassSignatureStoreFuzzInput
  LINKS frelk_grass
  ARGS -max_total_time=30 -seed=1 -max_len=12400)
