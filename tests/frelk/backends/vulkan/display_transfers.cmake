# Display transfers of native render targets on lavapipe: once with the leak check under the usual
# validation, then under synchronisation validation through the NRI display copy pass and with the pass
# switched off, so every copy takes the Vulkan blit (the switch is read once per process). The layer's
# synchronisation validation leaves allocations of its own behind, so those two run without the leak check.
set(display_transfer_sync_environment "${WEXOR_LAVAPIPE_ENVIRONMENT}"
  "VK_LAYER_ENABLES=VK_VALIDATION_FEATURE_ENABLE_SYNCHRONIZATION_VALIDATION_EXT" "ASAN_OPTIONS=detect_leaks=0")
wexor_add_lavapipe_test(frelk_vulkan_tests frelk_vulkan_pica_display_transfers "NativePicaDisplayTransferTest.*")
wexor_add_isolated_test(frelk_vulkan_tests frelk_vulkan_pica_display_transfers_sync "NativePicaDisplayTransferTest.*"
  ENVIRONMENT ${display_transfer_sync_environment})
wexor_add_isolated_test(frelk_vulkan_tests frelk_vulkan_pica_display_transfers_blit "NativePicaDisplayTransferTest.*"
  ENVIRONMENT ${display_transfer_sync_environment} "WEXOR_GRAPHICS_NRI_PICA_DISPLAY_COPIES=0")
# A texture copy of a target a native PICA draw drew, through the display transfer entry point.
wexor_add_lavapipe_test(frelk_vulkan_tests frelk_vulkan_pica_drawn_target_copy "NativePicaDrawnTargetCopyTest.*")
