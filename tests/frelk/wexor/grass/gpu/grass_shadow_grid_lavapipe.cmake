# The grass shadow grid pass run for real, each behaviour in its own process (the validation layer reads
# its settings once per process, and the composed-atlas switch is read once), without the leak check:
# lavapipe leaves the allocations of the code it compiled for each compute pipeline behind.
function(grass_shadow_grid_lavapipe_test name filter)
  wexor_add_isolated_test(frelk_grass_gpu_tests ${name} ${filter}
    ENVIRONMENT "${WEXOR_LAVAPIPE_ENVIRONMENT}" "ASAN_OPTIONS=detect_leaks=0" ${ARGN})
endfunction()
grass_shadow_grid_lavapipe_test(frelk_grass_shadow_grid_cpu_oracle_lavapipe
  "GrassShadowGridPass.VisibilityEqualsTheReceiverAtEveryCoarseAndLatticePoint")
grass_shadow_grid_lavapipe_test(frelk_grass_shadow_grid_chunks_lavapipe
  "GrassShadowGridPass.ChunkedDispatchesAndTwoCallsInOneFrameKeepTheirResults")
grass_shadow_grid_lavapipe_test(frelk_grass_shadow_grid_refusals_lavapipe
  "GrassShadowGridPass.MissingReceiverInputsRefuseTheInvocation")
grass_shadow_grid_lavapipe_test(frelk_grass_shadow_grid_composed_lavapipe
  "GrassShadowGridPass.CoarsePointsReadTheComposedAtlasWhenAsked" "KESTROWE_GRASS_COARSE_COMPOSED=1")
