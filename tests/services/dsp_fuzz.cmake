# libFuzzer target over random DSP shared memory. The ordinary tests run the same driver over a fixed
# set of random inputs, so builds without libFuzzer cover the property too.
wexor_add_fuzz_target(dsp_frame
  SOURCES "${CMAKE_CURRENT_LIST_DIR}/dsp/support/DspFrameFuzzDriver.cpp"
          "${CMAKE_CURRENT_LIST_DIR}/dsp/support/FakeDspMemory.cpp"
          "${CMAKE_CURRENT_LIST_DIR}/dsp/support/DspRegionImage.cpp"
  DEFINITIONS WEXOR_LIBFUZZER_ENTRY
  LINKS wexor_services
  ARGS -max_total_time=30 -seed=1 -max_len=30000 -len_control=0)
