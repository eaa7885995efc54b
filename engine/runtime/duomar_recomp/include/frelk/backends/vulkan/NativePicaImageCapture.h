#pragma once

#include <vulkan/vulkan.h>

#include <cstdint>
#include <vector>

namespace Frelk {

// The synchronous read-back of one colour level of an image into tight rows, top row first, as the
// backend's common resources record it on the immediate command buffer (core/VulkanCommonResources.h
// documents it). The parts that read images back ask for it through this; their host interfaces derive
// from it, so it is answered once (core/ForwardedImageCapture.h) instead of by every host object.
class NativePicaImageCapture {
public:
    virtual ~NativePicaImageCapture() = default;
    virtual std::vector<std::uint8_t> CaptureNativePicaImageBytes(VkImage image, std::uint32_t width,
                                                                  std::uint32_t height, std::uint32_t bytesPerTexel,
                                                                  VkImageLayout layout, VkPipelineStageFlags stageMask,
                                                                  VkAccessFlags accessMask, std::uint32_t level) = 0;
};

}  // namespace Frelk
