#pragma once
// The surface lighting atlas: selected PICA draws of the frame replayed as points, one per vertex, into a
// 256x1024 floating-point image (one layer, or three with coefficients), each texel holding the lighting
// the game's own vertex program computed for that vertex. The owner (the interactive grass pass) samples
// the atlas of a frame slot by texel index.
//
// Promises: nothing in Prepare fails the frame; a request that cannot be served is left unrendered with
// zeroed outputs, and every range a draw record names is checked against its buffer before it is bound.
// Pipelines are made on first use and remembered per {vertex program, vertex layout, surface uniforms},
// failures included. Per-frame descriptor sets are kept per slot parity and recycled with a new serial.
// One thread; no locks. Shutdown destroys every object at once: the owner calls it with the device idle.
#include <vulkan/vulkan.h>

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <span>

#include "frelk/wexor/scene/PicaSceneRecords.h"

namespace Frelk::Renderer {
class CachedPassShaderCompiler;
}

namespace Frelk::RendererDuomar {

inline constexpr std::uint32_t kPicaSurfaceLightingAtlasWidth = 256;
inline constexpr std::uint32_t kPicaSurfaceLightingAtlasHeight = 1024;
inline constexpr std::uint32_t kPicaSurfaceLightingAtlasTexels =
    kPicaSurfaceLightingAtlasWidth * kPicaSurfaceLightingAtlasHeight;
inline constexpr std::uint32_t kPicaSurfaceLightingSetsPerSlot = 256;
// The size of a draw's `PicaSurfaceLightingUniforms`.
inline constexpr std::uint64_t kPicaSurfaceLightingUniformSize = 2992;

// Filled by the caller (draw key, vertex count, draw serial), completed by the pass.
struct PicaSurfaceLightingRequest {
    std::uint64_t drawKey = 0;
    std::uint32_t vertexCount = 0;
    std::uint32_t atlasOffset = 0;  // out: first texel
    bool rendered = false;          // out
    std::uint64_t drawSerial = 0;
    std::uint32_t packedScales = 0;  // out: the record's surface colour response
    bool available = false;          // out: whether that response was recognised
};

class PicaSurfaceLightingPass {
public:
    // The optimal-tiling features of a format; the device's own unless a test gives another.
    using FormatFeatureQuery = std::function<VkFormatFeatureFlags(VkFormat)>;

    PicaSurfaceLightingPass();
    ~PicaSurfaceLightingPass();
    PicaSurfaceLightingPass(const PicaSurfaceLightingPass&) = delete;
    PicaSurfaceLightingPass& operator=(const PicaSurfaceLightingPass&) = delete;

    // False (printed on standard error) when a resource cannot be made; the pass then stays off.
    bool Initialize(VkPhysicalDevice physicalDevice, VkDevice device, Renderer::CachedPassShaderCompiler* compiler,
                    bool coefficients, VkPipelineCache pipelineCache);
    // Records the slot's atlas for `requests`, in order, into `commandBuffer` (outside any render pass);
    // the atlas is left readable by the vertex stage. False only when the pass is not initialised.
    bool Prepare(VkCommandBuffer commandBuffer, std::uint32_t frameSlot, std::uint64_t frameSerial,
                 const PicaResolvedDrawStreamView& drawStream, std::span<PicaSurfaceLightingRequest> requests,
                 const std::array<float, 3>& shadowDirection);
    // The 2D-array view of the atlas of the slot's parity.
    VkImageView View(std::uint32_t frameSlot) const;
    VkSampler Sampler() const;
    bool Initialized() const;
    VkFormat Format() const;
    std::uint32_t LayerCount() const;
    void Shutdown();

    void SetFormatFeatureQuery(FormatFeatureQuery query);

    struct Impl;

private:
    std::unique_ptr<Impl> impl_;
};

}  // namespace Frelk::RendererDuomar
