# The native PICA texture images and row uploads on lavapipe: through the NRI texture image owner and
# upload pass, with plain Vulkan images uploaded through NRI, and with plain images through the frame
# slot's upload arena.
wexor_add_lavapipe_test(frelk_vulkan_tests frelk_vulkan_pica_textures "NativePicaTextureImagesTest.*")
wexor_add_isolated_test(frelk_vulkan_tests frelk_vulkan_pica_textures_vulkan_images "NativePicaTextureImagesTest.*"
  ENVIRONMENT "${WEXOR_LAVAPIPE_ENVIRONMENT}" "WEXOR_GRAPHICS_NRI_PICA_TEXTURE_IMAGES=0")
wexor_add_isolated_test(frelk_vulkan_tests frelk_vulkan_pica_textures_arena "NativePicaTextureImagesTest.*"
  ENVIRONMENT "${WEXOR_LAVAPIPE_ENVIRONMENT}" "WEXOR_GRAPHICS_NRI_PICA_TEXTURE_IMAGES=0"
  "WEXOR_GRAPHICS_NRI_PICA_TEXTURE_UPLOADS=0")
# The native PICA texture cache on lavapipe, and the once-per-process line of unresolved GPU copies. The
# cache's cases in two entries on each upload path: each case starts a renderer of its own, about half a
# minute a path alone and over a minute in a full run.
wexor_add_lavapipe_test(frelk_vulkan_tests frelk_vulkan_pica_texture_cache "NativePicaTextureCacheTest.*" SHARDS 2)
wexor_add_isolated_test(frelk_vulkan_tests frelk_vulkan_pica_texture_unresolved_copies
  "NativePicaTextureSizesTest.UnresolvedGpuCopiesCountByReasonAndPrintOnce")
wexor_add_isolated_test(frelk_vulkan_tests frelk_vulkan_pica_texture_cache_arena "NativePicaTextureCacheTest.*"
  SHARDS 2 ENVIRONMENT "${WEXOR_LAVAPIPE_ENVIRONMENT}" "WEXOR_GRAPHICS_NRI_PICA_TEXTURE_IMAGES=0"
  "WEXOR_GRAPHICS_NRI_PICA_TEXTURE_UPLOADS=0")
# The lighting-table textures on lavapipe.
wexor_add_lavapipe_test(frelk_vulkan_tests frelk_vulkan_pica_lighting_luts "NativePicaLightingLutTest.*")
# The PBR material bundles on lavapipe, and with plain Vulkan images uploaded through the frame slot's arena.
wexor_add_lavapipe_test(frelk_vulkan_tests frelk_vulkan_pica_materials "NativePicaMaterialTest.*")
wexor_add_isolated_test(frelk_vulkan_tests frelk_vulkan_pica_materials_arena "NativePicaMaterialTest.*"
  ENVIRONMENT "${WEXOR_LAVAPIPE_ENVIRONMENT}" "WEXOR_GRAPHICS_NRI_PICA_TEXTURE_IMAGES=0"
  "WEXOR_GRAPHICS_NRI_PICA_TEXTURE_UPLOADS=0")
# The renderer's GPU copy surfaces on lavapipe.
wexor_add_lavapipe_test(frelk_vulkan_tests frelk_vulkan_gpu_copy_surfaces "GpuTextureCopySurfacesTest.*")
wexor_add_isolated_test(frelk_vulkan_tests frelk_vulkan_gpu_copy_footprint_unsupported
  "GpuTextureCopyFootprintTest.AnUnsupportedTransformIsPrintedOnce")
# GPU copies end to end on lavapipe: capture, derivation, guest bytes and restored images, with NRI-owned
# texture images and with plain ones.
wexor_add_lavapipe_test(frelk_vulkan_tests frelk_vulkan_gpu_copies "GpuTextureCopyLavapipeTest.*")
wexor_add_isolated_test(frelk_vulkan_tests frelk_vulkan_gpu_copies_plain_images "GpuTextureCopyLavapipeTest.*"
  ENVIRONMENT "${WEXOR_LAVAPIPE_ENVIRONMENT}" "WEXOR_GRAPHICS_NRI_PICA_TEXTURE_IMAGES=0")
# The texture cache's and the draw submission's real-pack cases copy the texture-pack decoder tests' PNG
# files into a temporary pack.
set_property(SOURCE "${CMAKE_CURRENT_LIST_DIR}/pica/NativePicaTextureCacheTest.cpp"
  "${CMAKE_CURRENT_LIST_DIR}/pica/NativePicaDrawSubmissionTest.cpp" APPEND PROPERTY COMPILE_DEFINITIONS
  WEXOR_TEXTURE_PACK_FIXTURE_DIR="${PROJECT_SOURCE_DIR}/tests/fixtures/texture_packs")
# The texture cache part's records over a headless device without the renderer.
wexor_add_lavapipe_test(frelk_vulkan_tests frelk_vulkan_native_pica_texture_cache_part "NativePicaTextureCacheLavapipeTest.*")
