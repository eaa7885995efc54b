# A device without R8_UNORM storage images: a test-only Vulkan layer over lavapipe withdraws the feature
# (support/layer, left out of the test binary). Its manifest is an implicit layer's in a data folder of
# its own, enabled by a variable of the entry alone: the loader names every layer forced in by
# VK_INSTANCE_LAYERS or VK_LOADER_LAYERS_ENABLE in a warning, and every Vulkan message fails these tests.
add_library(wexor_test_without_r8_storage_layer MODULE
  "${CMAKE_CURRENT_LIST_DIR}/support/layer/WithoutR8StorageLayer.cpp")
target_include_directories(wexor_test_without_r8_storage_layer PRIVATE ${Vulkan_INCLUDE_DIRS})
set(without_r8_storage_data "${CMAKE_CURRENT_BINARY_DIR}/without_r8_storage_layer")
set_target_properties(wexor_test_without_r8_storage_layer PROPERTIES
  CXX_VISIBILITY_PRESET hidden VISIBILITY_INLINES_HIDDEN ON
  LIBRARY_OUTPUT_DIRECTORY "${without_r8_storage_data}")
file(GENERATE OUTPUT "${without_r8_storage_data}/vulkan/implicit_layer.d/VkLayer_wexor_without_r8_storage.json"
  CONTENT [=[{
    "file_format_version": "1.1.2",
    "layer": {
        "name": "VK_LAYER_WEXOR_without_r8_storage",
        "type": "GLOBAL",
        "library_path": "$<TARGET_FILE:wexor_test_without_r8_storage_layer>",
        "api_version": "1.3.0",
        "implementation_version": "1",
        "description": "Test layer: R8_UNORM offers no storage image in optimal tiling",
        "enable_environment": { "WEXOR_WITHOUT_R8_STORAGE": "1" },
        "disable_environment": { "WEXOR_WITHOUT_R8_STORAGE_OFF": "1" }
    }
}
]=])
add_dependencies(${target} wexor_test_without_r8_storage_layer)
wexor_add_isolated_test(${target} frelk_passes_lavapipe_without_r8_storage "PassLavapipeWithoutR8Storage*"
  ENVIRONMENT "${WEXOR_LAVAPIPE_ENVIRONMENT}" "XDG_DATA_HOME=${without_r8_storage_data}"
  "WEXOR_WITHOUT_R8_STORAGE=1")
