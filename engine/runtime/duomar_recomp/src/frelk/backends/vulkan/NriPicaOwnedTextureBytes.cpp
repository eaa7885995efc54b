#include "frelk/backends/vulkan/NriPicaOwnedTextureBytes.h"

#include <cmath>
#include <cstdint>
#include <cstring>
#include <tuple>
#include <utility>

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
constexpr std::size_t kListTextures = std::tuple_size_v<decltype(NriPicaOwnedDrawDesc::textures)>;

}  // namespace

bool SameNriPicaOwnedTextureBytes(const NriPicaOwnedTexture* a, const NriPicaOwnedTexture* b, std::size_t count) {
    const auto* x = reinterpret_cast<const unsigned char*>(a);
    const auto* y = reinterpret_cast<const unsigned char*>(b);
    // Four lanes a texture, the differences gathered without a branch: the first three lanes in one
    // gathering, the last lanes in another whose padding bytes are masked out once at the end. The mask is
    // laid out byte by byte, so it covers the same bytes on any byte order.
    constexpr unsigned char kLastLaneBytes[kLaneBytes] = {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF,
                                                          0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0,    0,    0};
    static_assert(kFieldBytes - (kTextureBytes - kLaneBytes) == 13);
    Lane lastLaneFields;
    std::memcpy(&lastLaneFields, kLastLaneBytes, sizeof(lastLaneFields));
    const auto differ = [&](std::size_t at) { return WexorNativeGame::WexorPicaLaneDifference(x + at, y + at); };
    Lane differs{};
    Lane lastLanes{};
    const auto texture = [&](std::size_t i) {
        const std::size_t at = i * kTextureBytes;
        differs |= differ(at) | differ(at + 16) | differ(at + 32);
        lastLanes |= differ(at + 48);
    };
    if (count == kListTextures) {
        // A draw's whole list, as the memo compares it: spelled out, with no count kept.
        [&]<std::size_t... I>(std::index_sequence<I...>) {
            (texture(I), ...);
        }
        (std::make_index_sequence<kListTextures>());
    } else {
        for (std::size_t i = 0; i < count; ++i) {
            texture(i);
        }
    }
    return WexorNativeGame::WexorPicaLaneClear(differs | (lastLanes & lastLaneFields));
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
