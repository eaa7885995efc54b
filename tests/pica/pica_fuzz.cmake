# libFuzzer targets for the command-list intake and the draw-state decoder; clang only. The ordinary tests
# run the same drivers over fixed corpora, so g++ builds cover them too.
if(CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
  file(GLOB_RECURSE pica_fuzz_runtime_sources CONFIGURE_DEPENDS "${PROJECT_SOURCE_DIR}/runtime/pica/*.cpp")
  add_executable(pica_command_list_fuzzer
    "${CMAKE_CURRENT_LIST_DIR}/support/CommandListFuzzDriver.cpp"
    "${CMAKE_CURRENT_LIST_DIR}/support/FuzzCorpusMutator.cpp"
    "${CMAKE_CURRENT_LIST_DIR}/support/PicaCaptureMemoryFixture.cpp"
    "${CMAKE_CURRENT_LIST_DIR}/support/PicaCommandListBuilder.cpp"
    "${CMAKE_CURRENT_LIST_DIR}/support/PicaFloatEncoders.cpp"
    "${CMAKE_CURRENT_LIST_DIR}/support/PicaRegisterStateBuilder.cpp"
    ${pica_fuzz_runtime_sources})
  target_compile_definitions(pica_command_list_fuzzer PRIVATE WEXOR_LIBFUZZER_ENTRY)
  target_compile_options(pica_command_list_fuzzer PRIVATE -fsanitize=fuzzer)
  target_link_options(pica_command_list_fuzzer PRIVATE -fsanitize=fuzzer)
  target_include_directories(pica_command_list_fuzzer PRIVATE "${PROJECT_SOURCE_DIR}")
  target_link_libraries(pica_command_list_fuzzer PRIVATE wexor_guest frelk_interfaces nlohmann_json::nlohmann_json fmt::fmt)
  add_test(NAME pica_command_list_fuzz COMMAND pica_command_list_fuzzer -runs=20000 -seed=1 -max_len=4096)

  add_executable(pica_draw_state_fuzzer
    "${CMAKE_CURRENT_LIST_DIR}/support/DrawStateFuzzDriver.cpp"
    "${CMAKE_CURRENT_LIST_DIR}/support/FuzzCorpusMutator.cpp"
    ${pica_fuzz_runtime_sources})
  target_compile_definitions(pica_draw_state_fuzzer PRIVATE WEXOR_LIBFUZZER_ENTRY)
  target_compile_options(pica_draw_state_fuzzer PRIVATE -fsanitize=fuzzer)
  target_link_options(pica_draw_state_fuzzer PRIVATE -fsanitize=fuzzer)
  target_include_directories(pica_draw_state_fuzzer PRIVATE "${PROJECT_SOURCE_DIR}")
  target_link_libraries(pica_draw_state_fuzzer PRIVATE wexor_guest frelk_interfaces nlohmann_json::nlohmann_json fmt::fmt)
  add_test(NAME pica_draw_state_fuzz COMMAND pica_draw_state_fuzzer -runs=50000 -seed=1 -max_len=4096)
endif()
