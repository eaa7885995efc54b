# libFuzzer targets over the launch profile loader and the game-language detection. The ordinary tests
# run the same drivers over the builder's images and edits of them, so builds without libFuzzer cover
# the properties too.
set(launch_fuzz_sources
  "${CMAKE_CURRENT_LIST_DIR}/support/LaunchFuzzDriver.cpp"
  "${PROJECT_SOURCE_DIR}/app/launch/NativeGameLaunchProfile.cpp"
  "${PROJECT_SOURCE_DIR}/game/language/GameLanguageDetection.cpp")
wexor_add_fuzz_target(launch_profile
  SOURCES ${launch_fuzz_sources}
  DEFINITIONS WEXOR_LIBFUZZER_ENTRY WEXOR_FUZZ_LAUNCH_PROFILE
  LINKS vuri_engine nlohmann_json::nlohmann_json
  ARGS -seed_inputs=${PROJECT_SOURCE_DIR}/tests/fixtures/launch/plain.json,${PROJECT_SOURCE_DIR}/tests/fixtures/launch/nested_variables.json
       -runs=3000 -seed=1 -max_len=4096)
# The builder's images seed the run; they are read, never written to.
wexor_add_fuzz_target(game_language
  SOURCES ${launch_fuzz_sources}
  DEFINITIONS WEXOR_LIBFUZZER_ENTRY
  LINKS vuri_engine nlohmann_json::nlohmann_json
  ARGS -seed_inputs=${WEXOR_LANGUAGE_IMAGE_DIR}/english_us_and_eu.romfs,${WEXOR_LANGUAGE_IMAGE_DIR}/english_without_ivfc.romfs
       -runs=3000 -seed=1 -max_len=16384)
if(TARGET game_language_fuzzer)
  add_dependencies(game_language_fuzzer fixture_language_images)
endif()
