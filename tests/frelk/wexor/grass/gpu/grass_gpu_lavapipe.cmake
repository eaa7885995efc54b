# The grass GPU buffers on lavapipe, one process each: the validation layer reads its settings once per
# process.
wexor_add_lavapipe_test(frelk_grass_gpu_tests frelk_grass_gpu_buffer_lavapipe
  "GrassGpuBuffer.GrowsOnlyWhenTooSmallAndHandsTheOldBufferToTheReleaseQueue")
# The selector run for real, each behaviour in its own process, without the leak check: lavapipe leaves
# the allocations of the code it compiled for each compute pipeline behind.
function(grass_selector_lavapipe_test name filter)
  wexor_add_isolated_test(frelk_grass_gpu_tests ${name} ${filter}
    ENVIRONMENT "${WEXOR_LAVAPIPE_ENVIRONMENT}" "ASAN_OPTIONS=detect_leaks=0")
endfunction()
grass_selector_lavapipe_test(frelk_grass_gpu_selector_cpu_oracle_lavapipe
  "GrassGpuSelector.ReadBackRootsEqualTheCpuSelectionInSetAndOrder")
grass_selector_lavapipe_test(frelk_grass_gpu_selector_cut_lavapipe
  "GrassGpuSelector.ACutInsideAClusterAdmitsExactlyTheBudget")
grass_selector_lavapipe_test(frelk_grass_gpu_selector_refusals_lavapipe
  "GrassGpuSelector.RefusesUnusableRequestsAndOversizedClusters")
grass_selector_lavapipe_test(frelk_grass_gpu_selector_upload_lavapipe
  "GrassGpuSelector.UploadsClustersOnlyWhenTheirVersionOrLayoutChanges")
grass_selector_lavapipe_test(frelk_grass_gpu_selector_feature_lavapipe
  "GrassGpuSelector.RefusesADeviceWithoutDrawIndirectFirstInstance")
grass_selector_lavapipe_test(frelk_grass_gpu_selector_draws_lavapipe
  "GrassGpuSelector.IndirectDrawsStartAtTheirRunsFirstInstance")
grass_selector_lavapipe_test(frelk_grass_gpu_selector_invocations_lavapipe
  "GrassGpuSelector.TwoSelectionsInOneFrameReadBackTheirOwnResults")
grass_selector_lavapipe_test(frelk_grass_gpu_compactor_reference_lavapipe
  "GrassGpuInstanceCompactor.InstancesEqualTheCpuReference")
grass_selector_lavapipe_test(frelk_grass_gpu_compactor_history_lavapipe
  "GrassGpuInstanceCompactor.BendHistoryFollowsConsecutiveFrames")
grass_selector_lavapipe_test(frelk_grass_gpu_compactor_idle_lavapipe
  "GrassGpuInstanceCompactor.AnIdleFrameReusesTheOutputAndBreaksContinuity")
grass_selector_lavapipe_test(frelk_grass_gpu_compactor_refusals_lavapipe
  "GrassGpuInstanceCompactor.RefusesInputsItCannotCompact")
grass_selector_lavapipe_test(frelk_grass_gpu_compactor_invocations_lavapipe
  "GrassGpuInstanceCompactor.TwoCompactionsInOneFrameKeepTheirOwnOutputs")
grass_selector_lavapipe_test(frelk_grass_gpu_compactor_selection_lavapipe
  "GrassGpuInstanceCompactor.GpuSelectedRootsExpandLikeTheSameRootsAsACpuList")
# The interactive grass pass (tests/frelk/wexor/grass/pass/) lives beside the GPU selection in the Vulkan
# layer and runs in this binary, each behaviour in its own process on lavapipe.
file(GLOB grass_pass_tests CONFIGURE_DEPENDS "${CMAKE_CURRENT_LIST_DIR}/../pass/*.cpp" "${CMAKE_CURRENT_LIST_DIR}/../pass/support/*.h")
target_sources(frelk_grass_gpu_tests PRIVATE ${grass_pass_tests})
grass_selector_lavapipe_test(frelk_grass_pass_initialize_lavapipe
  "InteractiveGrassPassInitialize.BuildsItsPipelinesForEachTargetKindAndRefusesBadTargets")
grass_selector_lavapipe_test(frelk_grass_pass_resources_lavapipe
  "InteractiveGrassPassResources.BuffersGrowByPowersOfTwoAndInvocationsKeepTheirOwnSets")
grass_selector_lavapipe_test(frelk_grass_pass_draw_lavapipe
  "InteractiveGrassPassDraw.*")
grass_selector_lavapipe_test(frelk_grass_blade_functions_lavapipe
  "GrassBladeFunctions.*")
# The frame preparation with the real bridge, texture cache, builder and surface lighting.
grass_selector_lavapipe_test(frelk_grass_pass_prepare_status_lavapipe "InteractiveGrassPrepareStatus.*")
grass_selector_lavapipe_test(frelk_grass_pass_prepare_surfaces_lavapipe "InteractiveGrassPrepareSurfaces.*")
grass_selector_lavapipe_test(frelk_grass_pass_prepare_frames_lavapipe "InteractiveGrassPrepareFrames.*")
grass_selector_lavapipe_test(frelk_grass_pass_prepare_shadow_wish_lavapipe "InteractiveGrassPrepareShadowWish.*")
# The switches are read once per process, so each gets an entry of its own.
wexor_add_isolated_test(frelk_grass_gpu_tests frelk_grass_pass_prepare_diagnostics_lavapipe
  "InteractiveGrassPrepareDiagnostics.*"
  ENVIRONMENT "${WEXOR_LAVAPIPE_ENVIRONMENT}" "ASAN_OPTIONS=detect_leaks=0" "WEXOR_GRASS_DIAGNOSTICS=1")
wexor_add_isolated_test(frelk_grass_gpu_tests frelk_grass_pass_disk_cache_off
  "InteractiveGrassDiskCache.*" ENVIRONMENT "KESTROWE_GRASS_DISK_CACHE=0")
grass_selector_lavapipe_test(frelk_grass_pass_prepare_shadow_grid_lavapipe "InteractiveGrassPrepareShadowGrid.*")
wexor_add_isolated_test(frelk_grass_gpu_tests frelk_grass_pass_prepare_shadow_grid_diagnostics_lavapipe
  "InteractiveGrassPrepareShadowGridDiagnostics.*"
  ENVIRONMENT "${WEXOR_LAVAPIPE_ENVIRONMENT}" "ASAN_OPTIONS=detect_leaks=0" "WEXOR_GRASS_DIAGNOSTICS=1")
# Selection, instances and draw end to end, with the diagnostics lines; the CPU selection's exact path (the
# candidate path runs in the other CPU entries), so the drawn count can be checked blade by blade.
wexor_add_isolated_test(frelk_grass_gpu_tests frelk_grass_pass_end_to_end_lavapipe
  "InteractiveGrassEndToEnd.*"
  ENVIRONMENT "${WEXOR_LAVAPIPE_ENVIRONMENT}" "ASAN_OPTIONS=detect_leaks=0" "KESTROWE_GRASS_GPU_SELECTION=0"
              "KESTROWE_GRASS_CANDIDATE_CACHE=0" "WEXOR_GRASS_DIAGNOSTICS=1")
wexor_add_isolated_test(frelk_grass_gpu_tests frelk_grass_pass_gpu_selection_verify_lavapipe
  "InteractiveGrassGpuSelectionVerify.*"
  ENVIRONMENT "${WEXOR_LAVAPIPE_ENVIRONMENT}" "ASAN_OPTIONS=detect_leaks=0"
              "KESTROWE_GRASS_GPU_SELECTION_VERIFY=1")
wexor_add_isolated_test(frelk_grass_gpu_tests frelk_grass_pass_selection_hash_lavapipe
  "InteractiveGrassSelectionHash.*"
  ENVIRONMENT "${WEXOR_LAVAPIPE_ENVIRONMENT}" "ASAN_OPTIONS=detect_leaks=0" "KESTROWE_GRASS_GPU_SELECTION=0"
              "KESTROWE_GRASS_CANDIDATE_CACHE=0" "KESTROWE_GRASS_PROFILE=1" "KESTROWE_GRASS_SELECTION_HASH=1")
