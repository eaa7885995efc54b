# Display images, the retirement of geometry buffers and the reconfigurations that destroy native PICA
# render targets on lavapipe: once with display images from the NRI display image owner, once with it
# switched off, so every display image is a plain Vulkan image with its own memory.
wexor_add_lavapipe_test(frelk_vulkan_tests frelk_vulkan_pica_display_images
  "NativePicaDisplayImagesTest.*:NativePicaGeometryRetirementTest.*:NativePicaReconfigurationTest.*" SHARDS 2 COST 40)
wexor_add_isolated_test(frelk_vulkan_tests frelk_vulkan_pica_display_images_vulkan "NativePicaDisplayImagesTest.*"
  ENVIRONMENT "${WEXOR_LAVAPIPE_ENVIRONMENT}" "WEXOR_GRAPHICS_NRI_PICA_DISPLAY_IMAGES=0")
