# libFuzzer target over the extra-animation archive: a refusal carries a message and keeps the earlier
# image, an accepted image is whole and every slot word points at a copied animation. The test binary runs
# the same driver over random damage of valid archives. The seed is a 224-byte archive with one "qanm" type
# holding adult/ft_dash.qanm (64 bytes) and child/nml_dash (44 bytes).
wexor_add_fuzz_target(topscreen_tavik_archive
  SOURCES "${CMAKE_CURRENT_LIST_DIR}/topscreen/gameplay/support/TavikArchiveFuzzDriver.cpp"
  DEFINITIONS WEXOR_LIBFUZZER_ENTRY
  LINKS wexor_topscreen
  ARGS -seed_inputs=${PROJECT_SOURCE_DIR}/tests/fixtures/topscreen/seed.qar -runs=20000 -seed=1 -max_len=4096)
