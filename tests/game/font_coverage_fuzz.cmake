# libFuzzer target over the font coverage loader: two fuzzed font files give a coverage of the scaled cell
# size, bounded by the HD file, or one of the loader's messages with the earlier coverage kept. The test
# binary runs the same driver over random damage of a valid pair.
wexor_add_fuzz_target(font_coverage
  SOURCES "${CMAKE_CURRENT_LIST_DIR}/ui/support/FontCoverageFuzzDriver.cpp"
          "${CMAKE_CURRENT_LIST_DIR}/ui/support/VglTestFont.cpp"
  DEFINITIONS WEXOR_LIBFUZZER_ENTRY
  LINKS wexor_game_ui
  ARGS -runs=20000 -seed=1 -max_len=8192)
