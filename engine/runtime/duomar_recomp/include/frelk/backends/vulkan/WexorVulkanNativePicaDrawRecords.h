#pragma once
// What the recording phase of the native PICA draws reports to the renderer diagnostics: per recorded
// draw the binding and ownership outcomes, the outline coverage draws, and the draw's own record (its
// identity, element count, targets, depth state and whether it is an alpha-tested opaque draw of a
// multisampled frame). Plain values; the diagnostics keep the counts of the run and the last record.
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

struct WexorVulkanNativePicaRecordingCounts {
    std::uint64_t bridgePipelineBinds = 0;  // pipelines the NRI bridge bound (every owned draw)
    std::uint64_t vulkanPipelineBinds = 0;
    std::uint64_t ownedPipelinesReady = 0;
    std::uint64_t ownedPipelinesMissing = 0;
    std::uint64_t ownedDraws = 0;
    std::uint64_t plainDraws = 0;
    std::uint64_t nriOwnedDescriptorDraws = 0;
    std::uint64_t nriOwnedUploadDraws = 0;
    std::uint64_t nriUploadedBytes = 0;
    std::uint64_t outlineOcclusionDraws = 0;
    std::uint64_t recordedDraws = 0;
    std::uint64_t indexedDraws = 0;
    std::uint64_t alphaTestedOpaqueDraws = 0;

    bool operator==(const WexorVulkanNativePicaRecordingCounts&) const = default;
};

}  // namespace Frelk
