# The backend on lavapipe under X, one process per case: the validation layer reads its settings once
# per process, and each case starts from its own environment.
foreach(entry IN ITEMS
    "frelk_vulkan_capabilities|VulkanBackendTest.PublishesTheCapabilitiesOfLavapipe"
    "frelk_vulkan_preparation_sync|VulkanBackendTest.ReportsTheDeviceAndSynchronousPreparation"
    "frelk_vulkan_preparation_default|DefaultPreparationTest.SettlesHybridPreparationToCompleteWithoutTheBridge"
    "frelk_vulkan_unavailable_log|VulkanBackendTest.LogsEveryMissingComponentWithItsReason"
    "frelk_vulkan_lifecycle_order|VulkanBackendTest.InitAndShutdownRunTheirStepsInOrderOnce"
    "frelk_vulkan_failing_init|VulkanBackendTest.FailingInitIsReleasedByShutdown")
  string(REPLACE "|" ";" parts "${entry}")
  list(GET parts 0 name)
  list(GET parts 1 filter)
  wexor_add_lavapipe_test(frelk_vulkan_tests ${name} ${filter})
endforeach()
