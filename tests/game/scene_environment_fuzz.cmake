# libFuzzer target over bytes read as a scene environment file: the bounded parse and the decode never
# throw, and a document with a report never yields a profile. The test binary runs the same driver over
# mutations of the fixture documents.
wexor_add_fuzz_target(scene_environment
  SOURCES "${CMAKE_CURRENT_LIST_DIR}/environment/support/SceneEnvironmentFuzzDriver.cpp"
  DEFINITIONS WEXOR_LIBFUZZER_ENTRY
  LINKS wexor_game_environment
  ARGS -seed_inputs=${PROJECT_SOURCE_DIR}/tests/fixtures/environment/scene-v5.json,${PROJECT_SOURCE_DIR}/tests/fixtures/environment/group-standard.json,${PROJECT_SOURCE_DIR}/tests/fixtures/environment/scene-v1.json
       -runs=5000 -seed=1 -max_len=65536)
