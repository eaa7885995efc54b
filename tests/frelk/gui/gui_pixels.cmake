# The renderer GUI drawn through the SDL2 backend's OpenGL window and Debian's ImGui OpenGL 3 renderer:
# its own process, without the leak check (Mesa's driver leaves allocations of an unloaded module).
wexor_add_isolated_test(${target} frelk_gui_pixels "RastelGuiPixelsTest.*" ENVIRONMENT "ASAN_OPTIONS=detect_leaks=0")
# The same screen through the Vulkan backend's overlay on lavapipe in an X window (Xvfb), validation on;
# without the leak check for lavapipe's per-pipeline code, which it unloads before the check runs.
wexor_add_isolated_test(${target} frelk_gui_vulkan_pixels "RastelGuiVulkanPixelsTest.*"
  ENVIRONMENT "${WEXOR_LAVAPIPE_ENVIRONMENT};ASAN_OPTIONS=detect_leaks=0")
