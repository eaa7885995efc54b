# libFuzzer target over the object bank's state document: a restore either takes the document or throws
# a runtime error and changes nothing. The test binary runs the same driver over damaged documents.
wexor_add_fuzz_target(object_bank_state
  SOURCES "${CMAKE_CURRENT_LIST_DIR}/hooks/objectbank/support/ObjectBankStateFuzzDriver.cpp"
          "${CMAKE_CURRENT_LIST_DIR}/support/GuestImageBuilder.cpp"
  DEFINITIONS WEXOR_LIBFUZZER_ENTRY
  LINKS wexor_game_hooks GTest::gtest
  ARGS -seed_inputs=${PROJECT_SOURCE_DIR}/tests/fixtures/objectbank/idle.json,${PROJECT_SOURCE_DIR}/tests/fixtures/objectbank/release.json
       -runs=20000 -seed=1 -max_len=8192)
# The smoke test in the test binary reads the same seeds.
target_compile_definitions(${target} PRIVATE
  WEXOR_OBJECT_BANK_FIXTURE_DIR="${PROJECT_SOURCE_DIR}/tests/fixtures/objectbank")
