# The display effect graph over display images and copy imports on lavapipe under X: what a presenting
# transfer leaves for the savestate and the re-presentation, the canvas composition, and the setup's plans.
wexor_add_lavapipe_test(frelk_vulkan_tests frelk_vulkan_pica_display_graph "NativePicaDisplayGraphTest.*:NativePicaSceneCanvasTest.*:NativePicaScriptedScanoutTest.*-*TheSwitchesReachThePlan*")
# The scene-effect passes with scripted plans and passes: the frame's effect cache, the clobber rule, when
# the composite runs and the ledger; the fallback line of the screen-space GI counts process-wide fallbacks,
# so it runs alone. The rest in two shards: each case a renderer of its own.
wexor_add_lavapipe_test(frelk_vulkan_tests frelk_vulkan_pica_scene_effects "NativePicaSceneEffectsTest.*-*FallbackLine*"
  SHARDS 2 COST 30)
wexor_add_isolated_test(frelk_vulkan_tests frelk_vulkan_pica_scene_effects_gi_fallback_lines
  "NativePicaSceneEffectsTest.TheScreenSpaceGiFallbackLinePrintsAtThe1st301stAnd601stFallback"
  ENVIRONMENT "${WEXOR_LAVAPIPE_ENVIRONMENT}")
# The plan's switches, read once per process: only the single character "1" forces temporal anti-aliasing,
# and only a guide diagnostic view of 1 to 7 is one.
foreach(entry IN ITEMS "taa_one|1|1|3|1" "taa_one_space|1 |0|8|0" "taa_ten|10|0|x|0")
  string(REPLACE "|" ";" parts "${entry}")
  list(GET parts 0 name)
  list(GET parts 1 taa)
  list(GET parts 2 expect_taa)
  list(GET parts 3 guide)
  list(GET parts 4 expect_guide)
  wexor_add_isolated_test(frelk_vulkan_tests frelk_vulkan_pica_display_graph_switch_${name}
    "NativePicaDisplayGraphTest.TheSwitchesReachThePlanOnlyWithTheirExactValues"
    ENVIRONMENT "${WEXOR_LAVAPIPE_ENVIRONMENT}" "WEXOR_GRAPHICS_TAA=${taa}"
    "KESTROWE_GUIDE_DIAGNOSTIC_VIEW=${guide}" "WEXOR_TEST_EXPECT_FORCE_TAA=${expect_taa}"
    "WEXOR_TEST_EXPECT_GUIDE_VIEW=${expect_guide}")
endforeach()
# The NRI scanout draws the window by default (also when asked for with "1"), the own pipelines when it is
# switched off; either picture sits between bars of the clear colour.
foreach(entry IN ITEMS "nri_scanout|1|1" "own_scanout|0|0")
  string(REPLACE "|" ";" parts "${entry}")
  list(GET parts 0 name)
  list(GET parts 1 switch)
  list(GET parts 2 expect_nri)
  wexor_add_isolated_test(frelk_vulkan_tests frelk_vulkan_pica_display_graph_${name}
    "NativePicaDisplayGraphTest.TheScanoutShowsThePictureBetweenBarsOfTheClearColour"
    ENVIRONMENT "${WEXOR_LAVAPIPE_ENVIRONMENT}" "WEXOR_GRAPHICS_NRI_SCANOUT=${switch}"
    "WEXOR_TEST_EXPECT_NRI_SCANOUT=${expect_nri}")
endforeach()
# A setting whose display pass this build lacks shows the picture without that setting; the forced
# switches are read once per process, so their cases run in an entry of their own.
wexor_add_lavapipe_test(frelk_vulkan_tests frelk_vulkan_pica_display_effect_fallback
  "NativePicaDisplayEffectFallbackTest.*-*ForcedTaa*")
wexor_add_isolated_test(frelk_vulkan_tests frelk_vulkan_pica_display_effect_fallback_forced_taa
  "NativePicaDisplayEffectFallbackTest.ForcedTaaWithoutItsPassesShowsThePlainScanout"
  ENVIRONMENT "${WEXOR_LAVAPIPE_ENVIRONMENT}" "WEXOR_GRAPHICS_TAA=1" "WEXOR_GRAPHICS_MOTION=1")
# What the scanout composes into the window, against the CPU.
wexor_add_lavapipe_test(frelk_vulkan_tests frelk_vulkan_pica_scanout_composition "NativePicaScanoutCompositionTest.*")
# The display graph part's display images over a headless device without the renderer.
wexor_add_lavapipe_test(frelk_vulkan_tests frelk_vulkan_native_pica_display_graph_part "NativePicaDisplayGraphLavapipeTest.*")
