# libFuzzer target over the font coverage loader: two fuzzed font files give a coverage of the scaled cell
# size, bounded by the HD file, or one of the loader's messages with the earlier coverage kept. The test
# binary runs the same driver over random damage of a valid pair. The seeds are tiny valid pairs (native
# size in two bytes, the native file, the HD file) at scales 2 and 1, so mutations start past the parser.
set(font_coverage_seeds "${PROJECT_SOURCE_DIR}/tests/fixtures/font_coverage")
wexor_add_fuzz_target(font_coverage
  SOURCES "${CMAKE_CURRENT_LIST_DIR}/ui/support/FontCoverageFuzzDriver.cpp"
          "${CMAKE_CURRENT_LIST_DIR}/ui/support/VglTestFont.cpp"
  DEFINITIONS WEXOR_LIBFUZZER_ENTRY
  LINKS wexor_game_ui
  ARGS -seed_inputs=${font_coverage_seeds}/scale2.vglpair,${font_coverage_seeds}/scale1.vglpair
       -runs=20000 -seed=1 -max_len=8192)
