#pragma once
// What a PICA texture copy done on the GPU leaves behind: the captured picture, the copy's byte spans and
// its identity, and the registry that finds a surface from a producer reference. Surfaces live in the
// renderer's ordered map by key; keys start at 1, so 0 names no surface. Render thread only.
#include <vulkan/vulkan.h>

#include <compare>
#include <cstdint>
#include <map>
#include <memory>
#include <vector>

#include "frelk/interfaces/PicaRenderTypes.h"

namespace Frelk {

// A copyable value: copying duplicates the vectors and shares the token.
struct GpuTextureCopySurface {
    std::uint64_t key = 0;  // assigned at publication
    std::uint64_t targetNamespace = 0;
    std::uint64_t producer = 0;  // completion identity of the copy
    std::uint64_t version = 0;   // submission sequence at which the copy was registered
    std::uint32_t destinationAddress = 0;
    // The source render target as the capture dump sees it ...
    std::uint32_t nativeByteSize = 0;
    std::uint32_t nativeWidth = 0;
    std::uint32_t nativeHeight = 0;
    std::uint8_t nativeFormat = 0;
    // ... and as the tiled source surface of the copy (derivation, encoders, savestates).
    std::uint32_t sourceAddress = 0;
    std::uint32_t sourceWidth = 0;
    std::uint32_t sourceHeight = 0;
    std::uint8_t sourceFormat = 0;
    std::vector<RendererDuomar::PicaRawCopySpan> spans;
    std::uint32_t internalWidth = 0;  // of the captured images, in real pixels
    std::uint32_t internalHeight = 0;
    std::uint8_t encoding = 2;  // Wexor::SceneColorEncoding of the capture
    bool sceneEffects = false;
    VkImage image = VK_NULL_HANDLE;  // RGBA8, NRI-owned
    std::uint32_t imageLayout = VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL;
    std::uint64_t producerSerial = 0;            // frame serial during which the copy was recorded
    std::uint64_t consumerSerial = 0;            // frame serial of the last derivation or lookup that used it
    std::vector<std::uint8_t> restoredPixels;    // RGBA8 from a savestate, waiting for an image
    VkImage rawImage = VK_NULL_HANDLE;           // the target's own colour, without scene effects
    std::vector<std::uint8_t> encodedBytes;      // the capture as guest bytes, made by the first read
    std::shared_ptr<const std::uint64_t> token;  // holds key; every guest-byte reader holds a copy
};

// Finds the surface of a producer reference.
struct GpuTextureCopyProducerKey {
    std::uint64_t targetNamespace = 0;
    std::uint64_t producer = 0;
    std::uint64_t version = 0;

    auto operator<=>(const GpuTextureCopyProducerKey&) const = default;
};

using GpuTextureCopySurfaces = std::map<std::uint64_t, GpuTextureCopySurface>;
using GpuTextureCopyProducerRegistry = std::map<GpuTextureCopyProducerKey, std::uint64_t>;

}  // namespace Frelk
