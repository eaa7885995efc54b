# The controls file's tests read the committed defaults text; the write failure under a file-size limit
# changes the process's limits, so it runs as a CTest entry of its own.
target_compile_definitions(${target} PRIVATE WEXOR_CONTROLS_FIXTURE_DIR="${PROJECT_SOURCE_DIR}/tests/fixtures/controls")
wexor_add_isolated_test(${target} game_controls_write_failure "NativeControlConfigFile.WriteFailureKeepsTheOldFile")
