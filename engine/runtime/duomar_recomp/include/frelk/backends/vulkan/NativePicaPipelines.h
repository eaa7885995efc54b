#pragma once
// The device pipeline records of native PICA draws: one per draw-view identity, holding the owned NRI
// pipeline's id and the plain Vulkan pipeline once the fallback was built, and how a draw may get one.
#include <vulkan/vulkan.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <map>
#include <span>
#include <vector>

#include "frelk/backends/vulkan/NriPicaPipelineBridge.h"

namespace Frelk {

namespace RendererDuomar {

struct PicaDevicePipelineRecord {
    NriPicaPipelineId id = 0;
    VkPipeline pipeline = VK_NULL_HANDLE;  // null until the Vulkan fallback is built
    bool nriRequested = false;             // at most once per record
};

// Orders draw-view identities as a byte vector's own operator< does (bytewise, a prefix before what it
// begins), and takes spans too: a draw looks its record up with identity bytes built into a kept buffer,
// without making a key of them.
struct PicaPipelineIdentityLess {
    using is_transparent = void;
    bool operator()(std::span<const std::uint8_t> left, std::span<const std::uint8_t> right) const {
        const std::size_t common = std::min(left.size(), right.size());
        const int order = common == 0 ? 0 : std::memcmp(left.data(), right.data(), common);
        return order != 0 ? order < 0 : left.size() < right.size();
    }
};

// The records by draw-view identity, in identity order.
using PicaDevicePipelineTable = std::map<std::vector<std::uint8_t>, PicaDevicePipelineRecord, PicaPipelineIdentityLess>;

}  // namespace RendererDuomar

enum class NativePicaPipelineAcquisition : std::uint8_t {
    Synchronous = 0,  // create or wait now
    Background = 1,   // request through the preparation queue and never wait
    OwnedOnly = 2,    // an owned NRI pipeline only, made with the start-up factory; no Vulkan fallback
};

// The Vulkan format of a PICA vertex attribute (type 0..3, count 1..4); VK_FORMAT_UNDEFINED otherwise.
VkFormat ToNativeVkVertexFormat(std::uint8_t type, std::uint8_t componentCount);

}  // namespace Frelk
