# The Vulkan surface of the backend's window, with lavapipe as the only driver.
find_package(Vulkan REQUIRED)
target_link_libraries(frelk_gfx_sdl2_tests PRIVATE Vulkan::Vulkan)
wexor_add_lavapipe_test(frelk_gfx_sdl2_tests frelk_gfx_sdl2_vulkan_surface
  "SdlWindowTest.VulkanWindowSurfaceIsPresentableOnLavapipe")
