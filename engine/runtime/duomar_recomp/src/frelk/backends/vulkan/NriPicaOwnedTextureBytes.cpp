#include "frelk/backends/vulkan/NriPicaOwnedTextureBytes.h"

#include <cmath>
#include <cstdint>
#include <cstring>

#include "runtime/pica/memory/WexorPicaByteLanes.h"

namespace Frelk::RendererDuomar {
namespace {

// A texture is 64 bytes: every field up to the flag at byte 60, then three bytes of padding that copies
// need not keep.
constexpr std::size_t kTextureBytes = 64;
constexpr std::size_t kFieldBytes = 61;
static_assert(sizeof(NriPicaOwnedTexture) == kTextureBytes);
static_assert(offsetof(NriPicaOwnedTexture, sampler) + offsetof(NriPicaSamplerKey, integer) + sizeof(bool) ==
              kFieldBytes);

using Lane = WexorNativeGame::WexorPicaLane;
constexpr std::size_t kLaneBytes = sizeof(Lane);
static_assert(kTextureBytes % kLaneBytes == 0);

}  // namespace

bool SameNriPicaOwnedTextureBytes(const NriPicaOwnedTexture* a, const NriPicaOwnedTexture* b, std::size_t count) {
    const auto* x = reinterpret_cast<const unsigned char*>(a);
    const auto* y = reinterpret_cast<const unsigned char*>(b);
    // Four lanes a texture, the differences gathered without a branch; the last lane's padding bytes are
    // masked out. The mask is laid out byte by byte, so it covers the same bytes on any byte order.
    constexpr unsigned char kLastLaneBytes[kLaneBytes] = {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF,
                                                          0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0,    0,    0};
    static_assert(kFieldBytes - (kTextureBytes - kLaneBytes) == 13);
    Lane lastLaneFields;
    std::memcpy(&lastLaneFields, kLastLaneBytes, sizeof(lastLaneFields));
    const auto differ = [&](std::size_t at) { return WexorNativeGame::WexorPicaLaneDifference(x + at, y + at); };
    Lane differs{};
    for (std::size_t i = 0; i < count; ++i, x += kTextureBytes, y += kTextureBytes) {
        differs |= differ(0) | differ(16) | differ(32) | (differ(48) & lastLaneFields);
    }
    return WexorNativeGame::WexorPicaLaneClear(differs);
}

bool NriPicaOwnedTexturesHoldNoNan(const NriPicaOwnedTexture* textures, std::size_t count) {
    for (std::size_t i = 0; i < count; ++i) {
        const NriPicaSamplerKey& sampler = textures[i].sampler;
        if (std::isnan(sampler.mipBias) || std::isnan(sampler.minLod) || std::isnan(sampler.maxLod)) {
            return false;
        }
    }
    return true;
}

}  // namespace Frelk::RendererDuomar
