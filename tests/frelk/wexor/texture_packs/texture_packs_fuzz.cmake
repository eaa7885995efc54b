# libFuzzer target over texture-pack file names and material descriptors. The test binary runs the same
# driver over fixed-seed mutations of the same seeds.
wexor_add_fuzz_target(texture_pack_files
  ENTRY "${CMAKE_CURRENT_LIST_DIR}/support/TexturePackFilesFuzzEntry.cpp"
  SOURCES "${CMAKE_CURRENT_LIST_DIR}/support/TexturePackFilesFuzzDriver.cpp"
  LINKS frelk_texture_packs
  ARGS -seed_inputs=${PROJECT_SOURCE_DIR}/tests/fixtures/texture_packs/name.bin,${PROJECT_SOURCE_DIR}/tests/fixtures/texture_packs/sidecar.bin,${PROJECT_SOURCE_DIR}/tests/fixtures/texture_packs/descriptor.bin
       -runs=4000 -seed=1 -max_len=4096)
target_compile_definitions(${target} PRIVATE WEXOR_TEXTURE_PACK_FIXTURE_DIR="${PROJECT_SOURCE_DIR}/tests/fixtures/texture_packs")
# libFuzzer target over replacement image bytes (probe, admission with a 256 MiB budget, decode) and
# pack.json texts; the seeds are the decoder tests' PNG files behind a kind byte.
wexor_add_fuzz_target(texture_pack_image
  ENTRY "${CMAKE_CURRENT_LIST_DIR}/support/TexturePackImageFuzzEntry.cpp"
  SOURCES "${CMAKE_CURRENT_LIST_DIR}/support/TexturePackImageFuzzDriver.cpp"
  LINKS frelk_texture_packs
  ARGS -seed_inputs=${PROJECT_SOURCE_DIR}/tests/fixtures/texture_packs/image-rgba.bin,${PROJECT_SOURCE_DIR}/tests/fixtures/texture_packs/image-palette.bin,${PROJECT_SOURCE_DIR}/tests/fixtures/texture_packs/pack-json.bin
       -runs=4000 -seed=1 -max_len=4096)
