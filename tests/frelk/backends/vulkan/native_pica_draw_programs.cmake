# The shader phases of native PICA draws on lavapipe: programs and their preparation, and the pipeline
# choice with a held preparation queue. Three entries: each case starts a renderer of its own, about five
# seconds alone, and together they took over a minute in a full run.
wexor_add_lavapipe_test(frelk_vulkan_tests frelk_vulkan_pica_draw_programs
  "NativePicaDrawProgramsTest.*:-NativePicaDrawProgramsTest.DiagnosticLinesFollowTheirSwitches" SHARDS 3)
# The per-draw diagnostic lines, one process per set of switches: all on, and values that leave them off
# (the toon and reflection switches need exactly "1", the outline trace needs its last frame too).
wexor_add_isolated_test(frelk_vulkan_tests frelk_vulkan_pica_draw_lines_on
  "NativePicaDrawProgramsTest.DiagnosticLinesFollowTheirSwitches"
  ENVIRONMENT "${WEXOR_LAVAPIPE_ENVIRONMENT};WEXOR_TEST_EXPECT_LINES=1;WEXOR_GRAPHICS_TOON_DIAGNOSTICS=1;WEXOR_GRAPHICS_REFLECTION_MATERIAL_DIAGNOSTICS=1;KESTROWE_OUTLINE_TRACE_FIRST=0;KESTROWE_OUTLINE_TRACE_LAST=10;KESTROWE_UBER_DIAGNOSTICS=1")
wexor_add_isolated_test(frelk_vulkan_tests frelk_vulkan_pica_draw_lines_off
  "NativePicaDrawProgramsTest.DiagnosticLinesFollowTheirSwitches"
  ENVIRONMENT "${WEXOR_LAVAPIPE_ENVIRONMENT};WEXOR_TEST_EXPECT_LINES=0;WEXOR_GRAPHICS_TOON_DIAGNOSTICS=true;WEXOR_GRAPHICS_REFLECTION_MATERIAL_DIAGNOSTICS=11;KESTROWE_OUTLINE_TRACE_FIRST=0;KESTROWE_UBER_DIAGNOSTICS=0")
