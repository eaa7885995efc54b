# libFuzzer target over the guest memory, guest process and console-service state restores. The test
# binary runs the same drivers over fixed-seed mutations.
wexor_add_fuzz_target(state_restore
  ENTRY "${CMAKE_CURRENT_LIST_DIR}/kernel/support/StateRestoreFuzzEntry.cpp"
  SOURCES "${CMAKE_CURRENT_LIST_DIR}/kernel/support/HostStateFuzzDriver.cpp"
          "${PROJECT_SOURCE_DIR}/tests/guest/process/support/StateRestoreFuzzDriver.cpp"
          "${PROJECT_SOURCE_DIR}/tests/guest/process/support/ProcessFixture.cpp"
  LINKS wexor_services
  ARGS -max_total_time=30 -seed=1 -max_len=8192)
