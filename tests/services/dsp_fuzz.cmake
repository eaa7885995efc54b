# libFuzzer targets over random DSP shared memory: the frames' properties alone, and with the state's
# capture and restore (much slower per input). The ordinary tests run the same drivers over a fixed set
# of random inputs, so builds without libFuzzer cover the properties too.
set(dsp_fuzz_sources
  "${CMAKE_CURRENT_LIST_DIR}/dsp/support/DspFrameFuzzDriver.cpp"
  "${CMAKE_CURRENT_LIST_DIR}/dsp/support/FakeDspMemory.cpp"
  "${CMAKE_CURRENT_LIST_DIR}/dsp/support/DspRegionImage.cpp")
wexor_add_fuzz_target(dsp_frame
  SOURCES ${dsp_fuzz_sources}
  DEFINITIONS WEXOR_LIBFUZZER_ENTRY=RunDspFrameFuzzInput
  LINKS wexor_services
  COMPILE_OPTIONS ${WEXOR_FUZZ_COVERAGE_IGNORE}
  ARGS -seed_inputs=${PROJECT_BINARY_DIR}/tests/fuzz_seeds/dsp_queued_buffers.bin,${PROJECT_BINARY_DIR}/tests/fuzz_seeds/dsp_equal_buffer_ids.bin
       -max_total_time=30 -seed=1 -max_len=30000 -len_control=0)
# Each input here builds, restores and builds again a state document of tens of thousands of values,
# some ten thousand allocations each time: allocation stacks are not recorded (a reproducer rerun
# without the option has them), which makes the run a fifth faster, and it runs a minute so that a
# fault like queued buffers reordered by capture and restore (found after about 700 inputs) is in reach.
wexor_add_fuzz_target(dsp_state
  SOURCES ${dsp_fuzz_sources}
  DEFINITIONS WEXOR_LIBFUZZER_ENTRY=RunDspStateFuzzInput
  LINKS wexor_services
  COMPILE_OPTIONS ${WEXOR_FUZZ_COVERAGE_IGNORE}
  ARGS -seed_inputs=${PROJECT_BINARY_DIR}/tests/fuzz_seeds/dsp_queued_buffers.bin,${PROJECT_BINARY_DIR}/tests/fuzz_seeds/dsp_equal_buffer_ids.bin
       -max_total_time=60 -seed=1 -max_len=30000 -len_control=0
  ENVIRONMENT "ASAN_OPTIONS=malloc_context_size=0")
