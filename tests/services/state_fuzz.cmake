# libFuzzer target over the guest memory, guest process and console-service state restores. The test
# binary runs the same drivers over fixed-seed mutations.
wexor_add_fuzz_target(state_restore
  ENTRY "${CMAKE_CURRENT_LIST_DIR}/kernel/support/StateRestoreFuzzEntry.cpp"
  SOURCES "${CMAKE_CURRENT_LIST_DIR}/kernel/support/HostStateFuzzDriver.cpp"
          "${PROJECT_SOURCE_DIR}/tests/guest/process/support/StateRestoreFuzzDriver.cpp"
          "${PROJECT_SOURCE_DIR}/tests/guest/process/support/ProcessFixture.cpp"
  LINKS wexor_services
  ARGS -seed_inputs=${PROJECT_BINARY_DIR}/tests/fuzz_seeds/state_memory.bin,${PROJECT_BINARY_DIR}/tests/fuzz_seeds/state_process.bin,${PROJECT_BINARY_DIR}/tests/fuzz_seeds/state_services.bin
       -max_total_time=30 -seed=1 -max_len=8192)

# The seeds of the state and DSP targets: documents the restores accept and DSP inputs with queued
# buffers, written into tests/fuzz_seeds of the build by a program over the same drivers before the
# targets run (dsp_fuzz.cmake names the same folder).
set_property(GLOBAL APPEND PROPERTY WEXOR_FUZZ_ENTRIES "${CMAKE_CURRENT_LIST_DIR}/fuzz/WriteFuzzSeeds.cpp")
if(WEXOR_FUZZ)
  set(seed_dir "${PROJECT_BINARY_DIR}/tests/fuzz_seeds")
  add_executable(write_fuzz_seeds "${CMAKE_CURRENT_LIST_DIR}/fuzz/WriteFuzzSeeds.cpp"
    "${CMAKE_CURRENT_LIST_DIR}/kernel/support/HostStateFuzzDriver.cpp"
    "${PROJECT_SOURCE_DIR}/tests/guest/process/support/StateRestoreFuzzDriver.cpp"
    "${PROJECT_SOURCE_DIR}/tests/guest/process/support/ProcessFixture.cpp"
    ${dsp_fuzz_sources})
  target_include_directories(write_fuzz_seeds PRIVATE "${PROJECT_SOURCE_DIR}")
  target_link_libraries(write_fuzz_seeds PRIVATE wexor_services)
  set(seed_files state_memory.bin state_process.bin state_services.bin dsp_queued_buffers.bin
      dsp_equal_buffer_ids.bin)
  list(TRANSFORM seed_files PREPEND "${seed_dir}/")
  add_custom_command(OUTPUT ${seed_files} COMMAND write_fuzz_seeds "${seed_dir}" DEPENDS write_fuzz_seeds
    COMMENT "Writing the fuzz seeds" VERBATIM)
  add_custom_target(fuzz_seeds ALL DEPENDS ${seed_files})
  foreach(fuzzer IN ITEMS state_restore_fuzzer dsp_frame_fuzzer dsp_state_fuzzer)
    add_dependencies(${fuzzer} fuzz_seeds)
  endforeach()
endif()
