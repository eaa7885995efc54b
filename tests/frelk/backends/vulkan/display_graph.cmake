# The display effect graph over display images and copy imports on lavapipe under X: what a presenting
# transfer leaves for the savestate and the re-presentation, the canvas composition, and the setup's plans.
wexor_add_lavapipe_test(frelk_vulkan_tests frelk_vulkan_pica_display_graph "NativePicaDisplayGraphTest.*:NativePicaSceneCanvasTest.*:NativePicaScriptedScanoutTest.*")
