# The placement file's outside oracle: a standard-library Python reader and writer of the format, run by
# the tests with the system's interpreter. The fuzz target feeds arbitrary bytes to the file loader.
target_compile_definitions(${target} PRIVATE
  WEXOR_TEST_GRASS_PLACEMENT_ORACLE="${PROJECT_SOURCE_DIR}/tests/fixtures/grass/grass_placement_file.py")
wexor_add_fuzz_target(grass_placement_file
  SOURCES "${CMAKE_CURRENT_LIST_DIR}/cache/support/GrassPlacementFileFuzzDriver.cpp"
  DEFINITIONS WEXOR_LIBFUZZER_ENTRY=RunGrassPlacementFileFuzzInput
  LINKS frelk_grass
  ARGS -max_total_time=30 -seed=1 -max_len=4096)
# The store's temporary counter is process-wide: the planted link needs the process's first store.
wexor_add_isolated_test(frelk_grass_tests frelk_grass_placement_store_planted_link
  "GrassPersistentPlacementDirectoryTest.LinkPlantedAtTheTemporaryNameFailsTheStore")
# The placement builder's diagnostics switches are read once per process.
wexor_add_isolated_test(frelk_grass_tests frelk_grass_placement_diagnostics
  "GrassPlacementDiagnosticsTest.MissWaitBuildAndDiskLinesGoToStandardError" ENVIRONMENT "WEXOR_GRASS_DIAGNOSTICS=")
