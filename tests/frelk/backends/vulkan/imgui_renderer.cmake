# The overlay's ImGui renderer on a headless lavapipe device, in a process of its own: the renderer is
# one per process and the suite brings it up and down in turn.
wexor_add_lavapipe_test(frelk_vulkan_tests frelk_vulkan_imgui_renderer "ImGuiVulkanRendererTest.*")
