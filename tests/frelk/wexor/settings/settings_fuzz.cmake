# libFuzzer target over the "Graphics" block decoder, the configuration import and the preset library.
# The schema and configuration documents of the fixture generator seed it (read, never written to); the
# ordinary tests run the same driver over them and over deterministic edits of them, so builds without
# libFuzzer cover it too.
string(JOIN "," settings_fuzz_seeds ${WEXOR_SETTINGS_SCHEMA_DOCUMENTS} ${WEXOR_SETTINGS_CONFIG_DOCUMENTS})
wexor_add_fuzz_target(graphics_settings
  SOURCES "${CMAKE_CURRENT_LIST_DIR}/support/SettingsFuzzDriver.cpp"
          "${CMAKE_CURRENT_LIST_DIR}/support/BusyGraphicsSettings.cpp"
  DEFINITIONS WEXOR_LIBFUZZER_ENTRY
  LINKS frelk_settings
  ARGS -seed_inputs=${settings_fuzz_seeds} -runs=3000 -seed=1 -max_len=16384)
if(TARGET graphics_settings_fuzzer)
  add_dependencies(graphics_settings_fuzzer fixture_settings_documents)
endif()
