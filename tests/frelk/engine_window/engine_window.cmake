# The engine window on the Vulkan backend in an X window (Xvfb) on lavapipe, validation on: its own
# process, without the leak check for lavapipe's per-pipeline code, which it unloads before the check runs.
wexor_add_isolated_test(${target} frelk_engine_window_vulkan "RastelWindowVulkanTest.*"
  ENVIRONMENT "VK_ICD_FILENAMES=${WEXOR_LAVAPIPE_ICD};ASAN_OPTIONS=detect_leaks=0")
