# The release queue over a headless lavapipe device with synchronisation validation on, in a process of
# its own: the validation layer reads its settings once per process.
wexor_add_lavapipe_test(frelk_vulkan_tests frelk_vulkan_release_queue "VulkanReleaseQueueTest.*")
