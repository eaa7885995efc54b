# libFuzzer target over random DSP shared memory; clang only. The ordinary tests run the same driver
# over a fixed set of random inputs, so g++ builds cover the property too.
if(CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
  file(GLOB dsp_fuzz_runtime_sources CONFIGURE_DEPENDS "${PROJECT_SOURCE_DIR}/runtime/services/dsp/*.cpp")
  # The DSP service proper needs the whole services layer; the frame driver does not.
  list(FILTER dsp_fuzz_runtime_sources EXCLUDE REGEX "/DspService[^/]*\\.cpp$")
  add_executable(dsp_frame_fuzzer
    "${CMAKE_CURRENT_LIST_DIR}/dsp/support/DspFrameFuzzDriver.cpp"
    "${CMAKE_CURRENT_LIST_DIR}/dsp/support/FakeDspMemory.cpp"
    "${CMAKE_CURRENT_LIST_DIR}/dsp/support/DspRegionImage.cpp"
    ${dsp_fuzz_runtime_sources})
  target_compile_definitions(dsp_frame_fuzzer PRIVATE WEXOR_LIBFUZZER_ENTRY)
  target_compile_options(dsp_frame_fuzzer PRIVATE -fsanitize=fuzzer)
  target_link_options(dsp_frame_fuzzer PRIVATE -fsanitize=fuzzer)
  target_include_directories(dsp_frame_fuzzer PRIVATE "${PROJECT_SOURCE_DIR}")
  target_link_libraries(dsp_frame_fuzzer PRIVATE wexor_guest nlohmann_json::nlohmann_json)
  add_test(NAME dsp_frame_fuzz COMMAND dsp_frame_fuzzer -max_total_time=30 -seed=1 -max_len=30000 -len_control=0)
endif()
