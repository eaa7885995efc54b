# Completions, the renderer state reset and the texture cache's savestate round trip on lavapipe.
wexor_add_lavapipe_test(frelk_vulkan_tests frelk_vulkan_pica_state_snapshots "NativePicaStateSnapshotsTest.*")
