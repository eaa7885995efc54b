/*
 * Chooses which device features to switch on by copying selected flags from the supported chain to
 * the enabled one. Each flag is taken over as reported, so an optional feature that the device
 * lacks stays off instead of making device creation fail.
 */
#include "frelk/backends/vulkan/DeviceFeatureChain.h"

namespace Frelk {

// Only the flags named here are written; the other fields of enabled, including the structure
// types and the pNext links, keep what the caller put there. A feature that new shader or pipeline
// code depends on has to be added here, or it stays as the caller set it even on a device that
// supports it.
void EnableDeviceFeatures(const DeviceFeatureChain& supported, DeviceFeatureChain& enabled) {
    const VkPhysicalDeviceFeatures& core = supported.core.features;
    VkPhysicalDeviceFeatures& on = enabled.core.features;
    on.independentBlend = core.independentBlend;
    on.logicOp = core.logicOp;  // PICA draws without blending apply the guest's logic operation
    on.geometryShader = core.geometryShader;
    on.multiViewport = core.multiViewport;
    on.drawIndirectFirstInstance = core.drawIndirectFirstInstance;  // grass draws start at their run's root
    on.fragmentStoresAndAtomics = core.fragmentStoresAndAtomics;
    on.shaderImageGatherExtended = core.shaderImageGatherExtended;
    on.shaderStorageImageExtendedFormats = core.shaderStorageImageExtendedFormats;
    on.shaderStorageImageWriteWithoutFormat = core.shaderStorageImageWriteWithoutFormat;
    on.shaderInt16 = core.shaderInt16;
    const VkPhysicalDeviceVulkan12Features& v12 = supported.v12;
    VkPhysicalDeviceVulkan12Features& on12 = enabled.v12;
    on12.shaderFloat16 = v12.shaderFloat16;
    on12.shaderSampledImageArrayNonUniformIndexing = v12.shaderSampledImageArrayNonUniformIndexing;
    on12.shaderStorageBufferArrayNonUniformIndexing = v12.shaderStorageBufferArrayNonUniformIndexing;
    on12.shaderStorageImageArrayNonUniformIndexing = v12.shaderStorageImageArrayNonUniformIndexing;
    on12.descriptorBindingSampledImageUpdateAfterBind = v12.descriptorBindingSampledImageUpdateAfterBind;
    on12.descriptorBindingStorageImageUpdateAfterBind = v12.descriptorBindingStorageImageUpdateAfterBind;
    on12.descriptorBindingPartiallyBound = v12.descriptorBindingPartiallyBound;
    on12.runtimeDescriptorArray = v12.runtimeDescriptorArray;
    on12.timelineSemaphore = v12.timelineSemaphore;
    on12.bufferDeviceAddress = v12.bufferDeviceAddress;
}

}  // namespace Frelk
