# The GPU profiler on a headless lavapipe device with synchronisation validation (the layer reads its
# settings once per process), and the timeline switch per value in entries of its own: only "1" is on.
wexor_add_lavapipe_test(frelk_vulkan_tests frelk_vulkan_gpu_profiler "GpuProfilerTest.*")
foreach(entry IN ITEMS "one|1|1" "true|true|0" "eleven|11|0" "empty||0")
  string(REPLACE "|" ";" parts "${entry}")
  list(GET parts 0 name)
  list(GET parts 1 value)
  list(GET parts 2 expected)
  wexor_add_isolated_test(frelk_vulkan_tests frelk_vulkan_gpu_profiler_switch_${name}
    "GpuProfilerSwitchTest.*"
    ENVIRONMENT "${WEXOR_LAVAPIPE_ENVIRONMENT}" "KESTROWE_GPU_TIMELINE=${value}"
    "WEXOR_TEST_EXPECT_TIMELINE=${expected}")
endforeach()
# The validation messenger, without the guard (it owns the layer and the messenger): unset, "0" and "11"
# leave it off; "1" turns it on; "1" with VK_LAYER_PATH naming an empty folder finds no layer.
set(validation_environment "${WEXOR_LAVAPIPE_ENVIRONMENT}" "VK_INSTANCE_LAYERS=")
foreach(entry IN ITEMS "unset|" "zero|0" "eleven|11")
  string(REPLACE "|" ";" parts "${entry}")
  list(GET parts 0 name)
  list(LENGTH parts count)
  set(switch "")
  if(count GREATER 1)
    list(GET parts 1 value)
    if(NOT value STREQUAL "")
      set(switch "WEXOR_VULKAN_VALIDATION=${value}")
    endif()
  endif()
  wexor_add_isolated_test(frelk_vulkan_tests frelk_vulkan_validation_off_${name}
    "WexorVulkanValidationTest.AnyValueButOneLeavesTheInstanceAsItWas" ENVIRONMENT ${validation_environment} ${switch})
endforeach()
wexor_add_isolated_test(frelk_vulkan_tests frelk_vulkan_validation_on "WexorVulkanValidationOnTest.*"
  ENVIRONMENT ${validation_environment} "WEXOR_VULKAN_VALIDATION=1")
set(empty_layer_path "${CMAKE_CURRENT_BINARY_DIR}/empty_vulkan_layer_path")
file(MAKE_DIRECTORY "${empty_layer_path}")
wexor_add_isolated_test(frelk_vulkan_tests frelk_vulkan_validation_no_layer
  "WexorVulkanValidationTest.ALayerTheLoaderCannotFindEndsConfiguration"
  ENVIRONMENT ${validation_environment} "WEXOR_VULKAN_VALIDATION=1" "VK_LAYER_PATH=${empty_layer_path}")
# The scanout probe on a headless lavapipe device with synchronisation validation.
wexor_add_lavapipe_test(frelk_vulkan_tests frelk_vulkan_scanout_probe "VulkanScanoutProbeTest.*")
# The probe and the timeline inside the backend, in its window, each with its switch in its own process.
wexor_add_lavapipe_test(frelk_vulkan_tests frelk_vulkan_backend_scanout_probe
  "BackendDiagnosticsTest.TheScanoutProbeWritesOneRowPerPresentedFrame")
wexor_add_lavapipe_test(frelk_vulkan_tests frelk_vulkan_backend_gpu_timeline
  "BackendDiagnosticsTest.TheTimelineNamesTheNativePicaPass")
# The grass stage profile (read once per process) switches the profiler on; its report gets the grass times.
wexor_add_isolated_test(frelk_vulkan_tests frelk_vulkan_backend_grass_gpu_times
  "BackendDiagnosticsTest.TheGrassStageReportReceivesTheMeasuredGpuTimes"
  ENVIRONMENT "${WEXOR_LAVAPIPE_ENVIRONMENT}" "KESTROWE_GRASS_PROFILE=1")
# The renderer's own validation switched on for its instance.
wexor_add_isolated_test(frelk_vulkan_tests frelk_vulkan_backend_validation
  "BackendDiagnosticsTest.TheRenderersOwnValidationJoinsItsInstance"
  ENVIRONMENT "${WEXOR_LAVAPIPE_ENVIRONMENT}" "WEXOR_VULKAN_VALIDATION=1")
# The diagnostics sink: its frame object against the key list taken from the record's description, and its
# environment in a process of its own.
set_source_files_properties("${CMAKE_CURRENT_LIST_DIR}/diagnostics/WexorVulkanDiagnosticsTest.cpp" PROPERTIES
  COMPILE_DEFINITIONS "WEXOR_VULKAN_FRAME_KEYS=\"${PROJECT_SOURCE_DIR}/tests/fixtures/diagnostics/vulkan_frame_keys.txt\"")
wexor_add_isolated_test(frelk_vulkan_tests frelk_vulkan_diagnostics_environment
  "WexorVulkanDiagnosticsEnvironmentTest.*")
wexor_add_isolated_test(frelk_vulkan_tests frelk_vulkan_backend_diagnostics_file
  "BackendDiagnosticsTest.TheDiagnosticsFileIsWrittenAtInitAfterFramesAndAtShutdown"
  ENVIRONMENT "${WEXOR_LAVAPIPE_ENVIRONMENT}")
