wexor_add_isolated_test(${target} tools_pcm_dump_full_disk "StereoPcm16WaveTest.AFullDiskFailsTheDumpAndKeepsTheOldFile")
# The screenshot tests read back the recording rendering API with a gradient readback of their own.
target_link_libraries(${target} PRIVATE frelk_test_support)
