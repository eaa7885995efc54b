# libFuzzer target over the guest memory, guest process and console-service state restores; clang only.
# Its entry file stays out of the test binary, which runs the same drivers over fixed-seed mutations.
set(state_fuzz_entry "${CMAKE_CURRENT_LIST_DIR}/kernel/support/StateRestoreFuzzEntry.cpp")
get_target_property(state_fuzz_test_sources ${target} SOURCES)
list(REMOVE_ITEM state_fuzz_test_sources "${state_fuzz_entry}")
set_property(TARGET ${target} PROPERTY SOURCES ${state_fuzz_test_sources})
if(CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
  add_executable(state_restore_fuzzer
    "${state_fuzz_entry}"
    "${CMAKE_CURRENT_LIST_DIR}/kernel/support/HostStateFuzzDriver.cpp"
    "${PROJECT_SOURCE_DIR}/tests/guest/process/support/StateRestoreFuzzDriver.cpp"
    "${PROJECT_SOURCE_DIR}/tests/guest/process/support/ProcessFixture.cpp")
  target_compile_options(state_restore_fuzzer PRIVATE -fsanitize=fuzzer)
  target_link_options(state_restore_fuzzer PRIVATE -fsanitize=fuzzer)
  target_include_directories(state_restore_fuzzer PRIVATE "${PROJECT_SOURCE_DIR}")
  target_link_libraries(state_restore_fuzzer PRIVATE wexor_services nlohmann_json::nlohmann_json)
  add_test(NAME state_restore_fuzz COMMAND state_restore_fuzzer -max_total_time=30 -seed=1 -max_len=8192)
endif()
