/*
 * Compares what the pass needs with what a Vulkan device offers and answers with a reason string,
 * empty when nothing stands in the way. The functions share no state and differ in what they
 * measure: descriptor and format support, planned buffer sizes, dispatch extent and parameter
 * block size.
 */
#include "frelk/wexor/gi/pass/PassDeviceLimits.h"

#include <algorithm>

namespace Frelk::Renderer::DiffuseGi {

const char* PassDeviceReason(const VkPhysicalDeviceLimits& limits, VkFormatFeatureFlags illuminationFeatures,
                             VkFormatFeatureFlags accessibilityFeatures) {
    if (limits.maxPerStageDescriptorStorageBuffers < 14) {
        return "the device binds fewer than 14 storage buffers per stage";
    }
    if ((illuminationFeatures & VK_FORMAT_FEATURE_STORAGE_IMAGE_BIT) == 0 ||
        (accessibilityFeatures & VK_FORMAT_FEATURE_STORAGE_IMAGE_BIT) == 0) {
        return "the output formats are not storage images on this device";
    }
    return "";
}

std::uint32_t PassUniformAlignment(const VkPhysicalDeviceLimits& limits) {
    return static_cast<std::uint32_t>(std::max<VkDeviceSize>(limits.minUniformBufferOffsetAlignment, 16));
}

std::string PassStorageRangeReason(const PassResourcePlan& plan, const VkPhysicalDeviceLimits& limits) {
    for (const PassResource& resource : plan.resources) {
        // A buffer exactly as large as the limit still passes; unused resources and the parameter
        // resource are not measured against it.
        if (resource.used && resource.id != PassResourceId::Parameters &&
            resource.bytes > limits.maxStorageBufferRange) {
            return std::string("buffer '") + resource.name + "' exceeds the device's storage buffer range";
        }
    }
    return {};
}

const char* PassDispatchReason(const PassExtent& extent, const VkPhysicalDeviceLimits& limits) {
    const OutputExtent output = PassOutputExtent(extent);
    // Each axis is tested at the larger of the work and output extents, since a work-scale pass
    // dispatches at both. One group covers 8 pixels, so a width of 1920 needs (1920 + 7) / 8 = 240
    // groups.
    const std::uint64_t w = std::max(output.width, extent.width);
    const std::uint64_t h = std::max(output.height, extent.height);
    if ((w + 7) / 8 > limits.maxComputeWorkGroupCount[0] || (h + 7) / 8 > limits.maxComputeWorkGroupCount[1]) {
        return "extent exceeds the device's dispatch limits";
    }
    return "";
}

const char* PassParameterLayoutReason(const PassParameterLayout& layout) {
    return layout.bytes > kPassParameterUpdateLimit ? "parameter blocks exceed one command-stream update" : "";
}

}  // namespace Frelk::Renderer::DiffuseGi
