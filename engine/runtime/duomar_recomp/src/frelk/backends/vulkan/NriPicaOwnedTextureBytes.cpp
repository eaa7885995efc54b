#include "frelk/backends/vulkan/NriPicaOwnedTextureBytes.h"

#include <cmath>
#include <cstdint>
#include <cstring>

namespace Frelk::RendererDuomar {
namespace {

// A texture is 64 bytes: every field up to the flag at byte 60, then three bytes of padding that copies
// need not keep.
constexpr std::size_t kTextureBytes = 64;
constexpr std::size_t kFieldBytes = 61;
static_assert(sizeof(NriPicaOwnedTexture) == kTextureBytes);
static_assert(offsetof(NriPicaOwnedTexture, sampler) + offsetof(NriPicaSamplerKey, integer) + sizeof(bool) ==
              kFieldBytes);

}  // namespace

bool SameNriPicaOwnedTextureBytes(const NriPicaOwnedTexture* a, const NriPicaOwnedTexture* b, std::size_t count) {
    const auto* x = reinterpret_cast<const unsigned char*>(a);
    const auto* y = reinterpret_cast<const unsigned char*>(b);
    // Eight words a texture, the differences gathered without a branch; the last word's padding bytes are
    // masked out. The mask is laid out byte by byte, so it covers the same bytes on any byte order.
    constexpr unsigned char kLastWordBytes[sizeof(std::uint64_t)] = {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0, 0, 0};
    static_assert(kFieldBytes - (kTextureBytes - sizeof(std::uint64_t)) == 5);
    std::uint64_t lastWordFields = 0;
    std::memcpy(&lastWordFields, kLastWordBytes, sizeof(lastWordFields));
    std::uint64_t differ = 0;
    for (std::size_t i = 0; i < count; ++i, x += kTextureBytes, y += kTextureBytes) {
        for (std::size_t at = 0; at < kTextureBytes; at += sizeof(std::uint64_t)) {
            std::uint64_t u = 0;
            std::uint64_t v = 0;
            std::memcpy(&u, x + at, sizeof(u));
            std::memcpy(&v, y + at, sizeof(v));
            differ |= (u ^ v) & (at + sizeof(u) == kTextureBytes ? lastWordFields : ~std::uint64_t{0});
        }
    }
    return differ == 0;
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
