# The scene composition for copies and the overlay preparation on lavapipe under X, in two shards.
wexor_add_lavapipe_test(frelk_vulkan_tests frelk_vulkan_pica_scene_composition
  "NativeVkCheckTest.*:NativePicaSceneCopyCompositionTest.*:NativePicaOverlayPreparationTest.*" SHARDS 2 COST 30)
