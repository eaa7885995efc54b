# Texture copies from native render targets on lavapipe: lazy delivery, the encoder fallback and the
# refusals; the verification mode and a renderer without the capture pass in entries of their own (their
# switches and lines are once per process). The encoder's compute pipeline leaves lavapipe's compiled-code
# allocations behind, so without the leak check.
set(texture_copy_environment "${WEXOR_LAVAPIPE_ENVIRONMENT}" "ASAN_OPTIONS=detect_leaks=0")
wexor_add_isolated_test(frelk_vulkan_tests frelk_vulkan_texture_copies
  "NativePicaTextureCopyGeometryTest.*:NativePicaTextureCopyTest.*" ENVIRONMENT ${texture_copy_environment})
wexor_add_isolated_test(frelk_vulkan_tests frelk_vulkan_texture_copy_verify
  "NativePicaTextureCopyTest.VerificationComparesTheEncodersAndNeverDefers" ENVIRONMENT ${texture_copy_environment}
  "KESTROWE_RAW_COPY_ENCODE_VERIFY=1")
wexor_add_isolated_test(frelk_vulkan_tests frelk_vulkan_texture_copy_no_capture
  "NativePicaTextureCopyTest.WithoutTheCapturePassTheEncoderDeliversAndTheCopyIsUnsampleable"
  ENVIRONMENT ${texture_copy_environment} "WEXOR_GRAPHICS_NRI_PICA_DISPLAY_COPIES=0")
# The GPU copy dumps, one process each: the first capture, the first derived texture, a capture without a
# native width, a prefix in a missing folder and an empty prefix.
set(texture_copy_dumps "${CMAKE_CURRENT_BINARY_DIR}/gpu_copy_dumps")
foreach(entry IN ITEMS "capture|Capture|present/dump" "consumer|Consumer|present/dump"
    "zero_width|ZeroWidth|present/dump" "missing_folder|MissingFolder|missing/dump" "empty_prefix|EmptyPrefix|")
  string(REPLACE "|" ";" parts "${entry}")
  list(GET parts 0 name)
  list(GET parts 1 test)
  list(GET parts 2 prefix)
  if(prefix)
    set(prefix "${texture_copy_dumps}/${name}/${prefix}")
  endif()
  wexor_add_isolated_test(frelk_vulkan_tests frelk_vulkan_gpu_copy_dump_${name} "GpuTextureCopyDumpTest.${test}"
    ENVIRONMENT ${texture_copy_environment} "KESTROWE_GPU_COPY_DUMP=${prefix}")
endforeach()
# The GPU texture copies built over a headless device without the renderer: the raw copy encoder against
# the CPU encoder, and its growth and shutdown.
wexor_add_isolated_test(frelk_vulkan_tests frelk_vulkan_gpu_texture_copies_part "GpuTextureCopiesLavapipeTest.*"
  ENVIRONMENT ${texture_copy_environment})
