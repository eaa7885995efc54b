#pragma once
// What the renderer's draw submission hands the NRI PICA pipeline bridge for one owned draw: the owned
// pipeline, the frame it belongs to, the renderer's uniform and vertex buffers with the byte ranges the
// draw reads, the eleven textures with their sampler states, the storage image, the root constants, the
// dynamic state and the point-shadow receiver the draw's shader samples. Plain data; pointers borrow the
// caller's memory for the call.
#include <vulkan/vulkan.h>

#include <array>
#include <compare>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <optional>

#include "frelk/wexor/shadows/PicaPointShadowAssignment.h"

namespace Frelk::RendererDuomar {

using NriPicaPipelineId = std::uint64_t;

// The constant-buffer registers of the seven uniform ranges, in order.
inline constexpr std::array<std::uint32_t, 7> kNriPicaUniformRegisters = {0, 4, 6, 12, 15, 16, 17};
// Texture slots 0..10 and the registers of their textures and samplers.
inline constexpr std::array<std::uint32_t, 11> kNriPicaTextureRegisters = {1, 2, 3, 10, 13, 18, 19, 20, 24, 27, 29};
inline constexpr std::array<std::uint32_t, 11> kNriPicaSamplerRegisters = {7, 8, 9, 11, 14, 21, 22, 23, 25, 28, 30};
inline constexpr std::uint32_t kNriPicaStorageImageRegister = 5;
inline constexpr std::uint32_t kNriPicaStructuredBufferRegister = 26;

// One sampler state; filters and the mip mode are Vulkan values (1 linear), address modes too. Equality
// compares all nine fields, ordering compares them in order: the integers unsigned, the floats as floats,
// then the flag.
struct NriPicaSamplerKey {
    std::uint32_t minFilter = 0;
    std::uint32_t magFilter = 0;
    std::uint32_t mipMode = 0;
    std::uint32_t addressModeU = 0;
    std::uint32_t addressModeV = 0;
    float mipBias = 0.0f;
    float minLod = 0.0f;
    float maxLod = 0.0f;
    bool integer = false;

    friend bool operator==(const NriPicaSamplerKey&, const NriPicaSamplerKey&) = default;
    friend auto operator<=>(const NriPicaSamplerKey&, const NriPicaSamplerKey&) = default;
};

struct NriPicaOwnedTexture {
    VkImage image = VK_NULL_HANDLE;
    VkFormat format = VK_FORMAT_UNDEFINED;
    std::uint32_t usage = 0;  // Vulkan image-usage bits
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::uint32_t mipCount = 0;
    NriPicaSamplerKey sampler;

    friend bool operator==(const NriPicaOwnedTexture&, const NriPicaOwnedTexture&) = default;
};

// The handle, the format and the nine integers before the sampler's floats fill the first 48 bytes without a
// gap, so comparing those bytes as words compares exactly those fields.
inline constexpr std::size_t kNriPicaOwnedTextureIntegerBytes = 48;
static_assert(sizeof(VkImage) + sizeof(VkFormat) + 9 * sizeof(std::uint32_t) == kNriPicaOwnedTextureIntegerBytes);
static_assert(offsetof(NriPicaOwnedTexture, sampler) + offsetof(NriPicaSamplerKey, mipBias) ==
              kNriPicaOwnedTextureIntegerBytes);

// One of the six words of a texture's first 48 bytes.
inline std::uint64_t NriPicaOwnedTextureWord(const NriPicaOwnedTexture& texture, std::size_t word) {
    std::uint64_t value = 0;
    std::memcpy(&value, reinterpret_cast<const unsigned char*>(&texture) + word * sizeof(value), sizeof(value));
    return value;
}

// a == b for whole texture lists, with each texture's handle, format and nine integers compared as six words
// rather than field by field (the memo compares a list met again in full). The floats still compare as floats.
template <std::size_t N>
bool SameNriPicaOwnedTextures(const std::array<NriPicaOwnedTexture, N>& a,
                              const std::array<NriPicaOwnedTexture, N>& b) {
    static_assert(kNriPicaOwnedTextureIntegerBytes == 6 * sizeof(std::uint64_t));
    for (std::size_t i = 0; i < N; ++i) {
        const NriPicaOwnedTexture& x = a[i];
        const NriPicaOwnedTexture& y = b[i];
        const auto word = [&](std::size_t w) { return NriPicaOwnedTextureWord(x, w) ^ NriPicaOwnedTextureWord(y, w); };
        const std::uint64_t differ = word(0) | word(1) | word(2) | word(3) | word(4) | word(5);
        if (differ != 0 || !(x.sampler.mipBias == y.sampler.mipBias) || !(x.sampler.minLod == y.sampler.minLod) ||
            !(x.sampler.maxLod == y.sampler.maxLod) || x.sampler.integer != y.sampler.integer) {
            return false;
        }
    }
    return true;
}

struct NriPicaByteRange {
    std::uint64_t offset = 0;
    std::uint64_t size = 0;
};

struct NriPicaOwnedVertexStream {
    std::uint32_t binding = 0;
    std::uint64_t offset = 0;
    std::uint64_t size = 0;
    std::uint32_t stride = 0;
};

struct NriPicaOwnedStorageImage {
    VkImage image = VK_NULL_HANDLE;
    VkFormat format = VK_FORMAT_UNDEFINED;
    std::uint32_t width = 0;
    std::uint32_t height = 0;
};

struct NriPicaOwnedViewport {
    float x = 0.0f;
    float y = 0.0f;
    float width = 0.0f;
    float height = 0.0f;
    float minDepth = 0.0f;
    float maxDepth = 1.0f;
};

struct NriPicaOwnedScissor {
    std::int32_t x = 0;
    std::int32_t y = 0;
    std::uint32_t width = 0;
    std::uint32_t height = 0;
};

struct NriPicaOwnedDrawDesc {
    std::uint32_t frameSlot = 0;  // the command buffer; modulo the frames in flight, the frame's descriptors
    std::uint64_t frameSerial = 0;
    NriPicaPipelineId pipeline = 0;
    VkBuffer uniformBuffer = VK_NULL_HANDLE;
    std::uint64_t uniformBufferSize = 0;
    std::uint8_t* uniformMapped = nullptr;
    std::array<NriPicaByteRange, 7> uniformRanges{};  // registers 0, 4, 6, 12, 15, 16, 17; all required
    NriPicaByteRange structuredRange;                 // register 26 in the uniform buffer; size 0: default
    VkBuffer vertexBuffer = VK_NULL_HANDLE;           // also holds the 16-bit indices
    std::uint64_t vertexBufferSize = 0;
    std::uint8_t* vertexMapped = nullptr;
    bool noOwnedUpload = false;
    const NriPicaOwnedVertexStream* vertexStreams = nullptr;
    std::uint32_t vertexStreamCount = 0;
    bool indexed = false;
    std::uint64_t indexOffset = 0;
    std::uint32_t count = 0;  // indices (indexed) or vertices
    std::uint32_t baseVertex = 0;
    std::array<NriPicaOwnedTexture, 11> textures{};
    NriPicaOwnedStorageImage storageImage;
    std::array<std::uint8_t, 32> rootConstants{};
    NriPicaOwnedViewport viewport;
    NriPicaOwnedScissor scissor;
    std::array<float, 4> blendConstants{};
    bool stencilReferenceSet = false;
    std::uint8_t stencilReference = 0;
    // The point-shadow atlas and maps the draw receives from; none when no consistent history was found.
    std::optional<PicaPointShadowAssignment> pointShadowReceiver;
};

}  // namespace Frelk::RendererDuomar
