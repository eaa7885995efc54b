# The grass GPU buffers on lavapipe, one process each: the validation layer reads its settings once per
# process.
wexor_add_lavapipe_test(frelk_grass_gpu_tests frelk_grass_gpu_buffer_lavapipe
  "GrassGpuBuffer.GrowsOnlyWhenTooSmallAndHandsTheOldBufferToTheReleaseQueue")
