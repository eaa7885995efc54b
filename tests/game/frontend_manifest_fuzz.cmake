# libFuzzer target over the front end's outside input: the process manifest's "oxbrim_frontend" section
# read by the settings and the screen probe, the texture alias list, and a saved "Oxbrim" block (the seed
# carries all of them in one document). The test binary runs the same driver over fixed-seed damage of
# the seed.
wexor_add_fuzz_target(frontend_manifest
  SOURCES "${CMAKE_CURRENT_LIST_DIR}/ui/frontend/support/FrontendManifestFuzzDriver.cpp"
  DEFINITIONS WEXOR_LIBFUZZER_ENTRY
  LINKS wexor_game_ui
  ARGS -seed_inputs=${PROJECT_SOURCE_DIR}/tests/fixtures/frontend/manifest.json -runs=20000 -seed=1 -max_len=4096)
target_compile_definitions(${target} PRIVATE WEXOR_FRONTEND_FIXTURE_DIR="${PROJECT_SOURCE_DIR}/tests/fixtures/frontend")
