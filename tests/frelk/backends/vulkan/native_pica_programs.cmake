# Native PICA program preparation, adoption, shader modules and draw pipelines on lavapipe.
wexor_add_lavapipe_test(frelk_vulkan_tests frelk_vulkan_pica_programs "NativePicaProgramsTest.*:NativePicaPipelinesTest.*")
# Draw pipelines with the pipeline bridge on: owned, pending, failed and owned-only paths, and the release
# of programs' shader modules through the frame slots.
wexor_add_lavapipe_test(frelk_vulkan_tests frelk_vulkan_pica_owned_pipeline_paths "NativePicaOwnedPipelinePathsTest.*")
