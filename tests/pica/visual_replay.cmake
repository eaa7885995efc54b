# Visual replay files written by Python's struct module alone (write_visual_replay_files.py), read back by
# the decoder; the same files seed the libFuzzer target over the decoder, whose driver the ordinary tests
# also run over changed bytes.
find_package(Python3 REQUIRED COMPONENTS Interpreter)
set(wexor_replay_files "${CMAKE_CURRENT_BINARY_DIR}/pica_visual_replay_files")
add_test(NAME pica_visual_replay_python_files
  COMMAND Python3::Interpreter "${CMAKE_CURRENT_LIST_DIR}/presentation/write_visual_replay_files.py"
          "${wexor_replay_files}")
set_tests_properties(pica_visual_replay_python_files PROPERTIES FIXTURES_SETUP pica_visual_replay_files)
wexor_add_isolated_test(pica_tests pica_visual_replay_python_oracle "VisualReplayFilesTest.*"
  ENVIRONMENT "WEXOR_PICA_REPLAY_FILES=${wexor_replay_files}")
if(TEST pica_visual_replay_python_oracle)
  set_tests_properties(pica_visual_replay_python_oracle PROPERTIES FIXTURES_REQUIRED pica_visual_replay_files)
endif()

wexor_add_fuzz_target(pica_visual_replay
  SOURCES "${CMAKE_CURRENT_LIST_DIR}/presentation/support/VisualReplayFuzzDriver.cpp"
  DEFINITIONS WEXOR_LIBFUZZER_ENTRY
  LINKS wexor_pica
  ARGS -runs=4000 -seed=1 -max_len=65536 "${wexor_replay_files}")
if(TEST pica_visual_replay_fuzz)
  set_tests_properties(pica_visual_replay_fuzz PROPERTIES FIXTURES_REQUIRED pica_visual_replay_files)
endif()
