#pragma once
// A small, fixed-size similarity signature of a decoded texture, so that the same ground drawn at another
// resolution, recoloured or with other contrast can be recognised: a 64 × 64 high-pass luminance pattern
// and the 20th and 80th percentiles of every channel. Signatures are kept between runs as "GTS1" records
// in a plain file of concatenated records. Everything here is pure and thread-safe.
#include <array>
#include <cstddef>
#include <cstdint>
#include <iosfwd>
#include <span>
#include <utility>
#include <vector>

namespace Frelk::Wexor {

inline constexpr std::size_t kGrassTextureSignatureSide = 64;
inline constexpr std::size_t kGrassTextureSignatureCells = kGrassTextureSignatureSide * kGrassTextureSignatureSide;
// Magic, hash, width, height, pattern and percentiles.
inline constexpr std::size_t kGrassTextureSignatureRecordBytes = 4 + 8 + 2 + 2 + kGrassTextureSignatureCells + 10;

struct GrassTextureSignature {
    std::uint16_t width = 0;
    std::uint16_t height = 0;
    // Row-major (row × 64 + column), scaled so that the largest magnitude is ±127.
    std::array<std::int8_t, kGrassTextureSignatureCells> pattern{};
    // 20th and 80th percentile of red, green, blue, alpha and luminance, in that order.
    std::array<std::uint8_t, 10> percentiles{};

    bool operator==(const GrassTextureSignature&) const = default;
};

// Index of the 20th percentile of channel 0 red .. 4 luminance (channels above 4 read luminance); the
// 80th follows it.
constexpr std::size_t GrassTextureSignaturePercentileIndex(std::uint32_t channel) {
    return 2 * (channel < 4 ? channel : 4);
}

// The signature of an RGBA8 image; the all-zero signature of the size when the image is empty or the
// span holds fewer than width × height × 4 bytes.
GrassTextureSignature ComputeGrassTextureSignature(std::uint16_t width, std::uint16_t height,
                                                   std::span<const std::uint8_t> texels);

// How alike two textures look, in [-1, 1]: the median of 16 block correlations of their patterns. -1
// when they cannot be compared: a side below 16, another aspect ratio, or more than twice as large.
float GrassTextureTwinScore(const GrassTextureSignature& a, const GrassTextureSignature& b);

// Appends one record.
std::ostream& WriteGrassTextureSignature(std::ostream& out, std::uint64_t hash, const GrassTextureSignature& signature);

struct GrassTextureSignatureRecords {
    std::vector<std::pair<std::uint64_t, GrassTextureSignature>> records;  // in file order
    // False when reading stopped at a wrong magic or a record cut short, rather than at the end.
    bool endedCleanly = true;
};

// Every complete record up to the end of the stream or the first damaged one.
GrassTextureSignatureRecords ReadGrassTextureSignatureRecords(std::istream& in);
std::vector<std::pair<std::uint64_t, GrassTextureSignature>> ReadGrassTextureSignatures(std::istream& in);

}  // namespace Frelk::Wexor
