# Completions, the renderer state reset, and the texture cache's, colour targets' and presentation's
# savestate round trips on lavapipe, with a load shown in real frames. Two entries: together over a minute
# on a loaded machine, each case a renderer of its own on lavapipe.
wexor_add_lavapipe_test(frelk_vulkan_tests frelk_vulkan_pica_state_snapshots
  "NativePicaStateSnapshotsTest.*:NativePicaPresentationSnapshotsTest.*" SHARDS 2)
