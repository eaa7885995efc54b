#pragma once
// One recorded native PICA draw as the renderer diagnostics take it: its identity, element count, targets,
// depth state and whether it is an alpha-tested opaque draw of a multisampled frame. Plain values.
#include <cstdint>

namespace Frelk {

struct WexorVulkanNativePicaDrawRecord {
    std::uint64_t drawId = 0;
    std::uint64_t namespaceId = 0;
    std::uint32_t elementCount = 0;  // vertices, or indices of an indexed draw
    bool indexed = false;
    std::uint32_t colorPhysicalAddress = 0;
    std::uint32_t depthPhysicalAddress = 0;
    std::uint16_t framebufferWidth = 0;
    std::uint16_t framebufferHeight = 0;
    float depthRange = 0.0f;
    float nearPlane = 0.0f;
    bool depthTestEnabled = false;
    bool depthWriteEnabled = false;
    bool alphaTestEnabled = false;
    bool alphaTestedOpaque = false;

    bool operator==(const WexorVulkanNativePicaDrawRecord&) const = default;
};

}  // namespace Frelk
