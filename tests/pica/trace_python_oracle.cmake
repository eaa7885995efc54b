# A trace with every kind of event, read back by Python's own JSON module (check_semantic_trace.py).
find_package(Python3 REQUIRED COMPONENTS Interpreter)
set(wexor_trace_sample "${CMAKE_CURRENT_BINARY_DIR}/pica_trace_sample/trace.jsonl")
wexor_add_isolated_test(pica_tests pica_trace_sample "SemanticTraceSampleTest.WritesEveryEventKind"
  ENVIRONMENT "WEXOR_PICA_TRACE_SAMPLE=${wexor_trace_sample}")
if(TEST pica_trace_sample)
  set_tests_properties(pica_trace_sample PROPERTIES FIXTURES_SETUP pica_trace_sample)
  add_test(NAME pica_trace_python_oracle
    COMMAND Python3::Interpreter "${CMAKE_CURRENT_LIST_DIR}/trace/check_semantic_trace.py" "${wexor_trace_sample}")
  set_tests_properties(pica_trace_python_oracle PROPERTIES FIXTURES_REQUIRED pica_trace_sample)
endif()
