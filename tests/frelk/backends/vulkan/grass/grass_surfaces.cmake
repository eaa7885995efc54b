# The draw memo switched off for the process: every draw resolved in full, the memo still filled.
wexor_add_isolated_test(frelk_vulkan_grass_tests frelk_vulkan_grass_memo_off
  "NativePicaGrassMemoTest.SwitchedOffTheMemoIsFilledButNeverUsed" ENVIRONMENT "KESTROWE_GRASS_DRAW_MEMO=0")
