# libFuzzer target over expression texts: lexing and parsing arbitrary bytes ends in a tree or one of the
# exception types of the lexer's and parser's contracts. The test binary runs the same driver over the tables.
# The seed corpus is every row of those tables, written at build time by tests/fixtures/prism/ExpressionSeeds.cpp.
set(prism_expression_seed_dir "${CMAKE_CURRENT_BINARY_DIR}/prism_expression_seed_corpus")
wexor_add_fuzz_target(prism_expression
  SOURCES "${CMAKE_CURRENT_LIST_DIR}/support/ExpressionFuzzDriver.cpp"
  DEFINITIONS WEXOR_LIBFUZZER_ENTRY
  LINKS prism
  ARGS -seed_inputs=@${prism_expression_seed_dir}/seeds.txt -runs=20000 -seed=1 -max_len=4096)
if(TARGET prism_expression_fuzzer)
  add_executable(prism_expression_seeds "${PROJECT_SOURCE_DIR}/tests/fixtures/prism/ExpressionSeeds.cpp"
    "${CMAKE_CURRENT_LIST_DIR}/support/ExpressionRows.cpp")
  target_include_directories(prism_expression_seeds PRIVATE "${PROJECT_SOURCE_DIR}")
  target_link_libraries(prism_expression_seeds PRIVATE prism)
  add_custom_command(OUTPUT "${prism_expression_seed_dir}/seeds.txt"
    COMMAND prism_expression_seeds "${prism_expression_seed_dir}"
    DEPENDS prism_expression_seeds
    COMMENT "Writing the prism expression seeds")
  add_custom_target(prism_expression_seed_files DEPENDS "${prism_expression_seed_dir}/seeds.txt")
  add_dependencies(prism_expression_fuzzer prism_expression_seed_files)
endif()
