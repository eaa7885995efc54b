# libFuzzer targets for the two state-document restores (the input bytes as JSON text) and the raw draw
# loader (the input bytes as a recording); clang only. The ordinary tests run the same driver over fixed
# corpora, so g++ builds cover them too.
if(CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
  file(GLOB_RECURSE pica_state_fuzz_runtime_sources CONFIGURE_DEPENDS "${PROJECT_SOURCE_DIR}/runtime/pica/*.cpp")
  foreach(fuzz_target frontend_state submission_state raw_draws)
    set(fuzzer pica_${fuzz_target}_fuzzer)
    add_executable(${fuzzer}
      "${CMAKE_CURRENT_LIST_DIR}/support/StateDocumentFuzzDriver.cpp"
      "${CMAKE_CURRENT_LIST_DIR}/support/FuzzCorpusMutator.cpp"
      "${CMAKE_CURRENT_LIST_DIR}/support/PicaCaptureMemoryFixture.cpp"
      "${CMAKE_CURRENT_LIST_DIR}/support/PicaCommandListBuilder.cpp"
      "${CMAKE_CURRENT_LIST_DIR}/support/PicaFloatEncoders.cpp"
      "${CMAKE_CURRENT_LIST_DIR}/support/PicaRegisterStateBuilder.cpp"
      ${pica_state_fuzz_runtime_sources})
    string(TOUPPER "WEXOR_FUZZ_${fuzz_target}" fuzz_define)
    target_compile_definitions(${fuzzer} PRIVATE WEXOR_LIBFUZZER_ENTRY ${fuzz_define})
    target_compile_options(${fuzzer} PRIVATE -fsanitize=fuzzer)
    target_link_options(${fuzzer} PRIVATE -fsanitize=fuzzer)
    target_include_directories(${fuzzer} PRIVATE "${PROJECT_SOURCE_DIR}")
    target_link_libraries(${fuzzer} PRIVATE wexor_guest frelk_interfaces nlohmann_json::nlohmann_json fmt::fmt)
    add_test(NAME pica_${fuzz_target}_fuzz COMMAND ${fuzzer} -runs=2000 -seed=1 -max_len=65536)
  endforeach()
endif()
