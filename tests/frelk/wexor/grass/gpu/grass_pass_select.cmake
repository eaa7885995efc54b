# The grass pass's selection results and draw batches (tests/frelk/wexor/grass/pass/), each with its
# selection switches from the start of its process.
wexor_add_isolated_test(frelk_grass_gpu_tests frelk_grass_pass_select_cpu_lavapipe "InteractiveGrassSelectCpu.*"
  ENVIRONMENT "${WEXOR_LAVAPIPE_ENVIRONMENT}" "ASAN_OPTIONS=detect_leaks=0" "KESTROWE_GRASS_GPU_SELECTION=0")
wexor_add_isolated_test(frelk_grass_gpu_tests frelk_grass_pass_select_gpu_lavapipe "InteractiveGrassSelectGpu.*"
  ENVIRONMENT "${WEXOR_LAVAPIPE_ENVIRONMENT}" "ASAN_OPTIONS=detect_leaks=0")
# Twelve workers, the exact path (no candidate cache) and the selection hash in the stage profile.
wexor_add_isolated_test(frelk_grass_gpu_tests frelk_grass_pass_select_hash_lavapipe "InteractiveGrassSelectHash.*"
  ENVIRONMENT "${WEXOR_LAVAPIPE_ENVIRONMENT}" "ASAN_OPTIONS=detect_leaks=0" "KESTROWE_GRASS_GPU_SELECTION=0"
  "KESTROWE_GRASS_PROFILE=1" "KESTROWE_GRASS_SELECTION_HASH=1" "KESTROWE_GRASS_WORKERS=12"
  "KESTROWE_GRASS_CANDIDATE_CACHE=0")
# Two render targets in one frame, each with its own grass, with the GPU selection as the renderer chooses.
wexor_add_isolated_test(frelk_grass_gpu_tests frelk_grass_pass_select_two_targets_lavapipe
  "InteractiveGrassSelectTwoTargets.*"
  ENVIRONMENT "${WEXOR_LAVAPIPE_ENVIRONMENT}" "ASAN_OPTIONS=detect_leaks=0")
