# The write cut short by a file-size limit changes the process's limits, so it runs as a CTest entry of
# its own.
wexor_add_isolated_test(${target} game_savestate_write_failure "NativeA32SavestateFile.AWriteCutShortKeepsTheOldState")
# The fuzz target's seeds: small valid states in both of its input forms.
target_compile_definitions(${target} PRIVATE
  WEXOR_SAVESTATE_FUZZ_SEED_DIR="${PROJECT_SOURCE_DIR}/tests/fixtures/savestate")
# The fuzz run starts from the valid states and from the small hostile files that once cost gigabytes;
# libFuzzer's peak resident limit holds every run to the reader's bounds.
set(SAVESTATE_FUZZ_SEEDS "")
foreach(seed state-file state-payload hostile-gigabyte-frame hostile-broken-frame hostile-empty-strings
        hostile-other-format)
  list(APPEND SAVESTATE_FUZZ_SEEDS "${PROJECT_SOURCE_DIR}/tests/fixtures/savestate/${seed}.bin")
endforeach()
string(REPLACE ";" "," SAVESTATE_FUZZ_SEEDS "${SAVESTATE_FUZZ_SEEDS}")
# libFuzzer target over the savestate file's span decoder and the renderer section decoders: no crash,
# no exception but the decoders' own, a message for every refusal, and accepted sections that save again
# and load back equal. The test binary runs the same driver over fixed-seed mutations.
wexor_add_fuzz_target(savestate_document
  SOURCES "${CMAKE_CURRENT_LIST_DIR}/support/SavestateDocumentFuzzDriver.cpp"
  DEFINITIONS WEXOR_LIBFUZZER_ENTRY
  LINKS wexor_game_savestate
  ARGS -seed_inputs=${SAVESTATE_FUZZ_SEEDS} -runs=5000 -seed=1 -max_len=65536 -rss_limit_mb=2048)
# The save and load over the real emulation objects build them from the fixture process package.
target_sources(${target} PRIVATE "${PROJECT_SOURCE_DIR}/tests/services/support/ServicesHarness.cpp")
add_dependencies(${target} fixture_process_package)
target_compile_definitions(${target} PRIVATE WEXOR_PROCESS_PACKAGE_DIR="${WEXOR_PROCESS_PACKAGE_DIR}")
# The library's names break the clock down in local time: fixed to UTC in an entry of its own.
wexor_add_isolated_test(${target} game_savestate_library_names "SavestateLibrary.NamesTwoSavesInOneSecondWithAndWithoutSettings"
  ENVIRONMENT "TZ=UTC")
# The settings block reaches the process-wide graphics runtime, built once with the port the test installs.
wexor_add_isolated_test(${target} game_savestate_settings "SavestateSettingsTest.*")
