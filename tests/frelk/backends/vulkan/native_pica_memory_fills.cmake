# Memory fills and render-target clears on lavapipe, through the NRI clear pass and with it switched off
# (every clear then takes the Vulkan commands).
wexor_add_lavapipe_test(frelk_vulkan_tests frelk_vulkan_pica_memory_fills "NativePicaMemoryFillsTest.*")
wexor_add_isolated_test(frelk_vulkan_tests frelk_vulkan_pica_memory_fills_without_nri "NativePicaMemoryFillsTest.*"
  ENVIRONMENT "${WEXOR_LAVAPIPE_ENVIRONMENT}" "WEXOR_GRAPHICS_NRI_PICA_MEMORY_FILL_CLEARS=0")
# The test fill's switch, read once per process: only exactly "1" queues it.
foreach(value IN ITEMS 1 11 true)
  wexor_add_isolated_test(frelk_vulkan_tests frelk_vulkan_pica_test_fill_${value}
    "NativePicaMemoryFillSwitchTest.OnlyExactlyOneQueuesTheTestFill"
    ENVIRONMENT "${WEXOR_LAVAPIPE_ENVIRONMENT}" "WEXOR_GRAPHICS_TEST_PICA_MEMORY_FILL=${value}")
endforeach()
