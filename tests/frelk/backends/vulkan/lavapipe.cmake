# The backend on lavapipe under X, one process per entry: the validation layer reads its settings once
# per process, and each case starts from its own environment.
foreach(entry IN ITEMS
    "frelk_vulkan_capabilities|VulkanBackendTest.PublishesTheCapabilitiesOfLavapipe"
    "frelk_vulkan_preparation_sync|VulkanBackendTest.ReportsTheDeviceAndSynchronousPreparation"
    "frelk_vulkan_preparation_default|DefaultPreparationTest.SettlesHybridPreparationToCompleteWithoutTheBridge"
    "frelk_vulkan_preparation_hybrid|DefaultPreparationTest.KeepsHybridPreparationWithTheBridgesOwnedDraws"
    "frelk_vulkan_unavailable_log|VulkanBackendTest.LogsEveryMissingComponentWithItsReason"
    "frelk_vulkan_lifecycle_order|VulkanBackendTest.InitAndShutdownRunTheirStepsInOrderOnce"
    "frelk_vulkan_failing_init|VulkanBackendTest.FailingInitIsReleasedByShutdown"
    "frelk_vulkan_nri_swapchain_off|VulkanBackendTest.NriSwapchainSwitchedOffFallsBackToVulkanWithItsReason"
    "frelk_vulkan_swapchain|VulkanBackendTest.SwapchainHasFourUnormImagesAndFollowsTheWindowSize"
    "frelk_vulkan_external_compute|VulkanBackendTest.AFrameSplitsForExternalComputeAndSubmitsWithTimelineWaits"
    "frelk_vulkan_resources|VulkanResourcesTest.*"
    "frelk_vulkan_cycle_present|FrameCycleTest.PresentedFramesZeroSizedWindowAndDeferredPresentFailure"
    "frelk_vulkan_cycle_vsync|FrameCycleTest.VsyncToggleRecreatesTheSwapchainWithTheOtherPresentMode"
    "frelk_vulkan_cycle_window_size|FrameCycleTest.AWindowedSizeChangeResizesTheWindowAndTheSwapchain"
    "frelk_vulkan_cycle_graph_contracts|FrameCycleTest.EffectGraphContractFailuresThrowAndTheNextFrameCompilesAgain"
    "frelk_vulkan_cycle_histories|FrameCycleTest.SceneLightingAndTexturePackSettingsReachTheFrameStart"
    "frelk_vulkan_cycle_pica_history|FrameCycleTest.TheFrameStartEmptiesThePicaTemporalHistory"
    "frelk_vulkan_cycle_shader_variants|FrameCycleTest.ShaderVariantsAreBuiltOncePerSettingsRevision"
    "frelk_vulkan_pipeline_cache_rejects|PipelineCacheFilesTest.ShortForeignAndDamagedFilesCountAsAbsentAndAreReplaced"
    "frelk_vulkan_pipeline_cache_statistics|PipelineCacheFilesTest.ShutdownPrintsTheBridgeStatisticsAndThenTheRunTotals"
    "frelk_nri_pica_owned_draws_lavapipe|NriPicaOwnedDrawsLavapipe*:NriPicaOwnedUploadsLavapipe*")
  string(REPLACE "|" ";" parts "${entry}")
  list(GET parts 0 name)
  list(GET parts 1 filter)
  wexor_add_lavapipe_test(frelk_vulkan_tests ${name} ${filter})
endforeach()
# The stored cache files are read back by an independent reader of their format as well.
wexor_add_isolated_test(frelk_vulkan_tests frelk_vulkan_pipeline_cache_reuse
  "PipelineCacheFilesTest.ASecondRunLoadsWhatTheFirstStored"
  ENVIRONMENT "${WEXOR_LAVAPIPE_ENVIRONMENT}" "WEXOR_TEST_PVXW_READER=${CMAKE_CURRENT_LIST_DIR}/pvxw_reader.py")
# The NRI pipeline creation trace, switched on from the start of the process.
wexor_add_isolated_test(frelk_vulkan_tests frelk_vulkan_nri_pipeline_trace
  "NriPicaPipelineTrace.ACreationPrintsItsDescriptionWhenTheTraceIsOn" ENVIRONMENT "KESTROWE_NRI_PIPELINE_TRACE=1")
# The no-present switch is set in the entry's own environment, so the backend sees it from the start of
# the process; only the exact value "1" turns it on.
foreach(value IN ITEMS 1 11 0)
  if(value STREQUAL "1")
    set(filter "VulkanBackendTest.NoPresentModeRendersIntoTwoTargetsAndAFrameReadsBackAsTheClearColour")
  else()
    set(filter "VulkanBackendTest.OtherValuesOfTheNoPresentSwitchKeepTheSwapchain")
  endif()
  wexor_add_isolated_test(frelk_vulkan_tests frelk_vulkan_no_present_${value} ${filter}
    ENVIRONMENT "${WEXOR_LAVAPIPE_ENVIRONMENT};KESTROWE_BENCHMARK_NO_PRESENT=${value}")
endforeach()
# The injected display-change failure is read from the environment; only the exact value "1" fails.
wexor_add_isolated_test(frelk_vulkan_tests frelk_vulkan_presentation_injected_failure
  "PresentationApplierTest.InjectedFailureSparesTheFirstApplyAndRollsBackLaterOnes"
  ENVIRONMENT "WEXOR_GRAPHICS_TEST_FAIL_PRESENTATION_APPLY=1")
# The frame cycle in no-present mode (the presenting entries are in the list above).
wexor_add_isolated_test(frelk_vulkan_tests frelk_vulkan_cycle_no_present
  "FrameCycleTest.NoPresentFramesAlternateSlotsAndShowTheClearColour"
  ENVIRONMENT "${WEXOR_LAVAPIPE_ENVIRONMENT};KESTROWE_BENCHMARK_NO_PRESENT=1")
# The surface-calibration switch from the start of the process: only the exact value "1" turns it on.
foreach(value IN ITEMS 1 true 11)
  if(value STREQUAL "1")
    set(name frelk_vulkan_cycle_surface_calibration)
    set(filter "FrameCycleTest.TheSurfaceCalibrationTraceWritesItsFirstFrameOnce")
  else()
    set(name frelk_vulkan_cycle_surface_calibration_off_${value})
    set(filter "FrameCycleTest.OtherValuesOfTheSurfaceCalibrationSwitchWriteNothing")
  endif()
  wexor_add_isolated_test(frelk_vulkan_tests ${name} ${filter}
    ENVIRONMENT "${WEXOR_LAVAPIPE_ENVIRONMENT};KESTROWE_BENCHMARK_NO_PRESENT=1;KESTROWE_SURFACE_CALIBRATION_TRACE=${value}")
endforeach()
# The legacy rendering API and the overlay drawn on lavapipe, without the leak check: lavapipe leaves
# allocations made by the code it compiled for each pipeline, which is gone when the leak check runs.
# The legacy draws in three entries: each case a renderer of its own, together over a minute in a full run.
wexor_add_isolated_test(frelk_vulkan_tests frelk_vulkan_legacy "LegacyDrawTest.*" SHARDS 3
  ENVIRONMENT "${WEXOR_LAVAPIPE_ENVIRONMENT}" "ASAN_OPTIONS=detect_leaks=0")
foreach(entry IN ITEMS "frelk_vulkan_overlay|LegacyOverlayTest.*"
    "frelk_vulkan_shadow2d|Shadow2dTest.*" "frelk_vulkan_legacy_rendering_api|LegacyRenderingApiLavapipeTest.*")
  string(REPLACE "|" ";" parts "${entry}")
  list(GET parts 0 name)
  list(GET parts 1 filter)
  wexor_add_isolated_test(frelk_vulkan_tests ${name} ${filter}
    ENVIRONMENT "${WEXOR_LAVAPIPE_ENVIRONMENT}" "ASAN_OPTIONS=detect_leaks=0")
endforeach()
# The native PICA image transfers (the leak check on), and the raw copy GPU encoder, whose compute pipeline
# leaves lavapipe's compiled-code allocations behind, so without the leak check.
wexor_add_lavapipe_test(frelk_vulkan_tests frelk_vulkan_pica_image_transfers "NativePicaImageTransfersTest.*")
# The native PICA targets' render passes over a headless device without the renderer.
wexor_add_lavapipe_test(frelk_vulkan_tests frelk_vulkan_native_pica_targets_part "NativePicaTargetsLavapipeTest.*")
# The swapchain part's no-present targets, depth images and framebuffers over a headless device.
wexor_add_lavapipe_test(frelk_vulkan_tests frelk_vulkan_swapchain_part "VulkanSwapchainLavapipeTest.*")
# The cache file store's failing stores over a headless device.
wexor_add_lavapipe_test(frelk_vulkan_tests frelk_vulkan_cache_file_store "VulkanCacheFileStoreLavapipeTest.*")
wexor_add_isolated_test(frelk_vulkan_tests frelk_vulkan_raw_copy_encode "RawCopyEncodeTest.*"
  ENVIRONMENT "${WEXOR_LAVAPIPE_ENVIRONMENT}" "ASAN_OPTIONS=detect_leaks=0")
