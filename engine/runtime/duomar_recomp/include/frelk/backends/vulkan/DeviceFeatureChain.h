#pragma once
// The device features the renderer asks about and the subset it turns on. Kept apart from the device
// bring-up so that test devices can enable exactly the renderer's choice and see what it lacks.
#include <vulkan/vulkan.h>

#include "frelk/backends/vulkan/VulkanCheck.h"

namespace Frelk {

// The feature structures the device bring-up asks about, chained for vkGetPhysicalDeviceFeatures2.
struct DeviceFeatureChain {
    VkPhysicalDeviceFeatures2 core = VkStruct<VkPhysicalDeviceFeatures2>(VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_FEATURES_2);
    VkPhysicalDeviceVulkan12Features v12 =
        VkStruct<VkPhysicalDeviceVulkan12Features>(VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_VULKAN_1_2_FEATURES);
    VkPhysicalDeviceSynchronization2FeaturesKHR sync2 = VkStruct<VkPhysicalDeviceSynchronization2FeaturesKHR>(
        VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_SYNCHRONIZATION_2_FEATURES_KHR);
    VkPhysicalDeviceDynamicRenderingFeaturesKHR dynamicRendering =
        VkStruct<VkPhysicalDeviceDynamicRenderingFeaturesKHR>(
            VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_DYNAMIC_RENDERING_FEATURES_KHR);
    VkPhysicalDeviceGraphicsPipelineLibraryFeaturesEXT pipelineLibrary =
        VkStruct<VkPhysicalDeviceGraphicsPipelineLibraryFeaturesEXT>(
            VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_GRAPHICS_PIPELINE_LIBRARY_FEATURES_EXT);
    VkPhysicalDeviceExtendedDynamicStateFeaturesEXT extendedDynamicState =
        VkStruct<VkPhysicalDeviceExtendedDynamicStateFeaturesEXT>(
            VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_EXTENDED_DYNAMIC_STATE_FEATURES_EXT);

    DeviceFeatureChain() {
        core.pNext = &v12;
        v12.pNext = &sync2;
        sync2.pNext = &dynamicRendering;
        dynamicRendering.pNext = &pipelineLibrary;
        pipelineLibrary.pNext = &extendedDynamicState;
    }
    // The members point at each other, so a copy would chain into the original.
    DeviceFeatureChain(const DeviceFeatureChain&) = delete;
    DeviceFeatureChain& operator=(const DeviceFeatureChain&) = delete;
};

// Every core and Vulkan 1.2 feature the renderer uses, as far as the device supports it; all others stay
// off. The extension structures are left to the caller, which enables them with their extensions.
void EnableDeviceFeatures(const DeviceFeatureChain& supported, DeviceFeatureChain& enabled);

}  // namespace Frelk
