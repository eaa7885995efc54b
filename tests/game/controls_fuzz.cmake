# libFuzzer target over the controls text: parsing never throws or crashes, and an accepted text
# serialises and parses back equal. The test binary runs the same driver over fixed-seed mutations.
wexor_add_fuzz_target(controls_text
  SOURCES "${CMAKE_CURRENT_LIST_DIR}/input/support/ControlsTextFuzzDriver.cpp"
  DEFINITIONS WEXOR_LIBFUZZER_ENTRY
  LINKS wexor_game_input
  ARGS -seed_inputs=${PROJECT_SOURCE_DIR}/tests/fixtures/controls/defaults.json,${PROJECT_SOURCE_DIR}/tests/fixtures/controls/edited.json
       -runs=5000 -seed=1 -max_len=8192)
