# libFuzzer targets of the template processor; the test binary runs the same drivers over the tables.
# - prism_expression: lexing and parsing arbitrary expression texts ends in a tree or one of the exception
#   types of the lexer's and parser's contracts.
# - prism_template: a template and one include body (split at the first NUL byte) rendered against the
#   tests' standard table end in text or one of the exception types the processor names; a hang, a leak or
#   a sanitizer report fails. Its seeds include the rows that run to the loop and output bounds, so it
#   takes fewer runs than the expression target for the same time.
# The seed corpora are the tables' rows, written at build time by tests/fixtures/prism/SeedCorpus.cpp; the
# template corpus also holds the project's shader templates (app/bundle/rlq/).
set(prism_support "${CMAKE_CURRENT_LIST_DIR}/support")
set(prism_expression_seed_dir "${CMAKE_CURRENT_BINARY_DIR}/prism_expression_seed_corpus")
set(prism_template_seed_dir "${CMAKE_CURRENT_BINARY_DIR}/prism_template_seed_corpus")
wexor_add_fuzz_target(prism_expression
  SOURCES "${prism_support}/ExpressionFuzzDriver.cpp" "${prism_support}/FailureOutcome.cpp"
  DEFINITIONS WEXOR_LIBFUZZER_ENTRY
  LINKS prism
  ARGS -seed_inputs=@${prism_expression_seed_dir}/seeds.txt -runs=20000 -seed=1 -max_len=4096)
wexor_add_fuzz_target(prism_template
  SOURCES "${prism_support}/TemplateFuzzDriver.cpp" "${prism_support}/FailureOutcome.cpp"
    "${prism_support}/IncludeFiles.cpp" "${prism_support}/TemplateRows.cpp"
  DEFINITIONS WEXOR_LIBFUZZER_ENTRY
  LINKS prism
  ARGS -seed_inputs=@${prism_template_seed_dir}/seeds.txt -runs=10000 -seed=1 -max_len=4096 -timeout=60)
if(TARGET prism_expression_fuzzer)
  add_executable(prism_seeds "${PROJECT_SOURCE_DIR}/tests/fixtures/prism/SeedCorpus.cpp"
    "${prism_support}/ExpressionRows.cpp" "${prism_support}/TemplateRows.cpp")
  target_include_directories(prism_seeds PRIVATE "${PROJECT_SOURCE_DIR}")
  target_link_libraries(prism_seeds PRIVATE prism)
  file(GLOB_RECURSE prism_project_templates CONFIGURE_DEPENDS "${PROJECT_SOURCE_DIR}/app/bundle/rlq/*")
  set(prism_expression_seed_arguments "")
  set(prism_template_seed_arguments "${PROJECT_SOURCE_DIR}/app/bundle/rlq")
  foreach(kind IN ITEMS expression template)
    add_custom_command(OUTPUT "${prism_${kind}_seed_dir}/seeds.txt"
      COMMAND prism_seeds ${kind}s "${prism_${kind}_seed_dir}" ${prism_${kind}_seed_arguments}
      DEPENDS prism_seeds ${prism_project_templates}
      COMMENT "Writing the prism ${kind} seeds")
    add_custom_target(prism_${kind}_seed_files DEPENDS "${prism_${kind}_seed_dir}/seeds.txt")
    add_dependencies(prism_${kind}_fuzzer prism_${kind}_seed_files)
  endforeach()
endif()
