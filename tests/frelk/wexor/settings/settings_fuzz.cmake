# libFuzzer target over the "Graphics" block decoder, the configuration import and the preset library;
# clang only. The schema and configuration documents of the fixture generator seed it (read, never
# written to); the ordinary tests run the same driver over them and over deterministic edits of them, so
# g++ builds cover it too.
if(CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
  file(GLOB_RECURSE settings_fuzz_sources CONFIGURE_DEPENDS
    "${PROJECT_SOURCE_DIR}/engine/runtime/duomar_recomp/src/frelk/wexor/settings/*.cpp")
  wexor_add_fuzzer(graphics_settings_fuzzer
    SOURCES "${CMAKE_CURRENT_LIST_DIR}/support/SettingsFuzzDriver.cpp"
            "${CMAKE_CURRENT_LIST_DIR}/support/BusyGraphicsSettings.cpp" ${settings_fuzz_sources}
    INCLUDES "${PROJECT_SOURCE_DIR}/engine/runtime/duomar_recomp/include"
    LINKS vuri_engine frelk_texture_packs nlohmann_json::nlohmann_json)
  add_dependencies(graphics_settings_fuzzer fixture_settings_documents)
  string(JOIN "," settings_fuzz_seeds ${WEXOR_SETTINGS_SCHEMA_DOCUMENTS} ${WEXOR_SETTINGS_CONFIG_DOCUMENTS})
  add_test(NAME graphics_settings_fuzz COMMAND graphics_settings_fuzzer -seed_inputs=${settings_fuzz_seeds}
    -runs=3000 -seed=1 -max_len=16384)
endif()
