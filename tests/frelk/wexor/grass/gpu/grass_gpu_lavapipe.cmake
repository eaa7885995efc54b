# The grass GPU buffers on lavapipe, one process each: the validation layer reads its settings once per
# process.
wexor_add_lavapipe_test(frelk_grass_gpu_tests frelk_grass_gpu_buffer_lavapipe
  "GrassGpuBuffer.GrowsOnlyWhenTooSmallAndHandsTheOldBufferToTheReleaseQueue")
# The selector run for real, each behaviour in its own process, without the leak check: lavapipe leaves
# the allocations of the code it compiled for each compute pipeline behind.
function(grass_selector_lavapipe_test name filter)
  wexor_add_isolated_test(frelk_grass_gpu_tests ${name} ${filter}
    ENVIRONMENT "VK_ICD_FILENAMES=${WEXOR_LAVAPIPE_ICD}" "ASAN_OPTIONS=detect_leaks=0")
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
