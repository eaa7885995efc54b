# libFuzzer targets over the launch profile loader and the game-language detection; clang only. The
# ordinary tests run the same drivers over the builder's images and edits of them, so g++ builds cover
# the properties too.
if(CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
  set(launch_fuzz_sources
    "${CMAKE_CURRENT_LIST_DIR}/support/LaunchFuzzDriver.cpp"
    "${PROJECT_SOURCE_DIR}/app/launch/NativeGameLaunchProfile.cpp"
    "${PROJECT_SOURCE_DIR}/app/language/GameLanguageDetection.cpp")
  wexor_add_fuzzer(launch_profile_fuzzer SOURCES ${launch_fuzz_sources}
    LINKS vuri_engine nlohmann_json::nlohmann_json)
  target_compile_definitions(launch_profile_fuzzer PRIVATE WEXOR_FUZZ_LAUNCH_PROFILE)
  add_test(NAME launch_profile_fuzz COMMAND launch_profile_fuzzer -runs=3000 -seed=1 -max_len=4096)

  wexor_add_fuzzer(game_language_fuzzer SOURCES ${launch_fuzz_sources}
    LINKS vuri_engine nlohmann_json::nlohmann_json)
  add_dependencies(game_language_fuzzer fixture_language_images)
  # The builder's images seed the run; they are read, never written to.
  add_test(NAME game_language_fuzz COMMAND game_language_fuzzer
    -seed_inputs=${WEXOR_LANGUAGE_IMAGE_DIR}/english_us_and_eu.romfs,${WEXOR_LANGUAGE_IMAGE_DIR}/english_without_ivfc.romfs
    -runs=3000 -seed=1 -max_len=16384)
endif()
