#include "frelk/backends/vulkan/NriPicaOwnedTextureBytes.h"

#include <cmath>
#include <cstdint>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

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
#if defined(__SSE2__)
    // Four 16-byte lanes a texture; the last lane's padding bytes count as equal.
    const __m128i padding = _mm_set_epi8(-1, -1, -1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0);
    __m128i equal = _mm_set1_epi8(-1);
    for (std::size_t i = 0; i < count; ++i, x += kTextureBytes, y += kTextureBytes) {
        const auto lane = [&](std::size_t at) {
            return _mm_cmpeq_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(x + at)),
                                  _mm_loadu_si128(reinterpret_cast<const __m128i*>(y + at)));
        };
        const __m128i first = _mm_and_si128(lane(0), lane(16));
        const __m128i second = _mm_and_si128(lane(32), _mm_or_si128(lane(48), padding));
        equal = _mm_and_si128(equal, _mm_and_si128(first, second));
    }
    return _mm_movemask_epi8(equal) == 0xFFFF;
#else
    // Eight words a texture; the last word's three high bytes are the padding.
    constexpr std::uint64_t kLastWordFields = (std::uint64_t{1} << 8 * (kFieldBytes - 56)) - 1;
    std::uint64_t differ = 0;
    for (std::size_t i = 0; i < count; ++i, x += kTextureBytes, y += kTextureBytes) {
        for (std::size_t at = 0; at < kTextureBytes; at += sizeof(std::uint64_t)) {
            std::uint64_t u = 0;
            std::uint64_t v = 0;
            std::memcpy(&u, x + at, sizeof(u));
            std::memcpy(&v, y + at, sizeof(v));
            differ |= (u ^ v) & (at + sizeof(u) == kTextureBytes ? kLastWordFields : ~std::uint64_t{0});
        }
    }
    return differ == 0;
#endif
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
