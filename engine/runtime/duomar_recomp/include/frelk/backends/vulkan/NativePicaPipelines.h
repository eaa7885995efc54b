#pragma once
// The device pipeline records of native PICA draws: one per draw-view identity, holding the owned NRI
// pipeline's id and the plain Vulkan pipeline once the fallback was built, and how a draw may get one.
#include <vulkan/vulkan.h>

#include <cstdint>

#include "frelk/backends/vulkan/NriPicaPipelineBridge.h"

namespace Frelk {

namespace RendererDuomar {

struct PicaDevicePipelineRecord {
    NriPicaPipelineId id = 0;
    VkPipeline pipeline = VK_NULL_HANDLE;  // null until the Vulkan fallback is built
    bool nriRequested = false;             // at most once per record
};

}  // namespace RendererDuomar

enum class NativePicaPipelineAcquisition : std::uint8_t {
    Synchronous = 0,  // create or wait now
    Background = 1,   // request through the preparation queue and never wait
    OwnedOnly = 2,    // an owned NRI pipeline only, made with the start-up factory; no Vulkan fallback
};

// The Vulkan format of a PICA vertex attribute (type 0..3, count 1..4); VK_FORMAT_UNDEFINED otherwise.
VkFormat ToNativeVkVertexFormat(std::uint8_t type, std::uint8_t componentCount);

}  // namespace Frelk
