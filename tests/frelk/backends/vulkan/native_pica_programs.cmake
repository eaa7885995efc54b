# Native PICA program preparation, adoption, shader modules and draw pipelines on lavapipe.
wexor_add_lavapipe_test(frelk_vulkan_tests frelk_vulkan_pica_programs "NativePicaProgramsTest.*:NativePicaPipelinesTest.*")
