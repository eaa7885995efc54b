# libFuzzer target over bytes read as a scene light catalog: the parse never throws, a rejection has a
# message and an accepted catalog keeps its promised ranges. The test binary runs the same driver over
# mutations of a valid catalog.
wexor_add_fuzz_target(scene_light_catalog
  SOURCES "${CMAKE_CURRENT_LIST_DIR}/environment/support/SceneLightCatalogFuzzDriver.cpp"
  DEFINITIONS WEXOR_LIBFUZZER_ENTRY
  LINKS wexor_game_environment
  ARGS -seed_inputs=${PROJECT_SOURCE_DIR}/tests/fixtures/environment/scene-lights-scene-18.json,${PROJECT_SOURCE_DIR}/tests/fixtures/environment/scene-lights-room-twice.json
       -runs=5000 -seed=1 -max_len=16384)
