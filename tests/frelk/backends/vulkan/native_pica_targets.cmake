# The native PICA render targets on lavapipe: once through the NRI render-target owner and init pass, once
# with them switched off, so every target takes the Vulkan creation and clear path.
wexor_add_lavapipe_test(frelk_vulkan_tests frelk_vulkan_pica_targets "NativePicaRenderTargetsTest.*")
wexor_add_isolated_test(frelk_vulkan_tests frelk_vulkan_pica_targets_without_nri
  "NativePicaRenderTargetsTest.NewTargetsStartWithTheirInitialContents"
  ENVIRONMENT "${WEXOR_LAVAPIPE_ENVIRONMENT}" "WEXOR_GRAPHICS_NRI_PICA_RENDER_TARGETS=0")
# The native PICA pass, its guides and MSAA on lavapipe.
wexor_add_lavapipe_test(frelk_vulkan_tests frelk_vulkan_pica_render_pass "NativePicaRenderPassTest.*")
# The native PICA layouts, scanout pipelines and per-frame sets on lavapipe.
wexor_add_lavapipe_test(frelk_vulkan_tests frelk_vulkan_pica_shader_resources "NativePicaShaderResourcesTest.*")
# Placement of resolved geometry in the geometry cache's slot halves and the transient arena on lavapipe.
wexor_add_lavapipe_test(frelk_vulkan_tests frelk_vulkan_pica_geometry_placement "NativePicaGeometryPlacementTest.*")
# Composition sequences published to the backend, the preparation rule it answers and skipped draws, in
# three shards: each case a renderer of its own, together over a minute in a full run.
wexor_add_lavapipe_test(frelk_vulkan_tests frelk_vulkan_pica_composition_sequences "NativePicaCompositionSequenceTest.*"
  SHARDS 3 COST 30)
