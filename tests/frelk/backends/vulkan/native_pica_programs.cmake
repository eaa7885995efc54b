# Native PICA program preparation, adoption, shader modules and draw pipelines on lavapipe. Three
# entries: each case a renderer of its own, together over a minute in a full run.
wexor_add_lavapipe_test(frelk_vulkan_tests frelk_vulkan_pica_programs
  "NativePicaProgramsTest.*:NativePicaPipelinesTest.*" SHARDS 3)
# Draw pipelines with the pipeline bridge on: owned, pending, failed and owned-only paths, and the release
# of programs' shader modules through the frame slots. Two shards: each case a renderer of its own.
wexor_add_lavapipe_test(frelk_vulkan_tests frelk_vulkan_pica_owned_pipeline_paths "NativePicaOwnedPipelinePathsTest.*"
  SHARDS 2 COST 30)
# The pipeline prewarm over a manifest and an AOT pack a first run wrote, and the strict AOT shader mode
# in its own entry.
wexor_add_lavapipe_test(frelk_vulkan_tests frelk_vulkan_pica_prewarm
  "NativePicaPrewarmTest.*:-NativePicaPrewarmTest.StrictModeThrowsTheMissOfAnNriFragmentAtAdoption")
wexor_add_lavapipe_test(frelk_vulkan_tests frelk_vulkan_pica_strict_aot
  "NativePicaPrewarmTest.StrictModeThrowsTheMissOfAnNriFragmentAtAdoption")
# The pipelines part's records, layouts and scanout objects over a headless device without the renderer.
wexor_add_lavapipe_test(frelk_vulkan_tests frelk_vulkan_native_pica_pipelines_part "NativePicaPipelinesLavapipeTest.*")
# The pipelines part's draw shader phases (program lookup and pipeline choice) over a headless device
# without the renderer.
wexor_add_lavapipe_test(frelk_vulkan_tests frelk_vulkan_native_pica_draw_phases_part
  "NativePicaDrawShaderPhasesLavapipeTest.*")
