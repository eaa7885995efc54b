# libFuzzer target over bytes read as a graphics settings schedule and as an input timeline: the bounded
# parse and both checks throw nothing but their own errors, and what they accept keeps its invariants. The
# test binary runs the same driver over mutations of the fixture documents.
wexor_add_fuzz_target(scripted_run_documents
  SOURCES "${CMAKE_CURRENT_LIST_DIR}/support/ScriptedRunDocumentsFuzzDriver.cpp"
  DEFINITIONS WEXOR_LIBFUZZER_ENTRY
  LINKS wexor_tools
  ARGS -seed_inputs=${PROJECT_SOURCE_DIR}/tests/fixtures/scripted_runs/schedule.json,${PROJECT_SOURCE_DIR}/tests/fixtures/scripted_runs/timeline.json
       -runs=5000 -seed=1 -max_len=8192)
target_compile_definitions(${target} PRIVATE
  WEXOR_SCRIPTED_RUN_FIXTURE_DIR="${PROJECT_SOURCE_DIR}/tests/fixtures/scripted_runs")
