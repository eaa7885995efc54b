#pragma once
// The indexed blade meshes every grass draw takes its index range from: per segment level 1..12 a
// single-plane and a two-plane range, one tuft range, and the ranges of grouped draws. The pass builds the
// indices and uploads them once; the selection only reads the ranges.
#include <array>
#include <cstdint>
#include <vector>

namespace Frelk::Wexor {

struct GrassIndexRange {
    std::uint32_t firstIndex = 0;
    std::uint32_t indexCount = 0;
};

struct GrassIndexedTopology {
    std::vector<std::uint32_t> indices;
    // [segments - 1][blades per instance - 1]
    std::array<std::array<GrassIndexRange, 2>, 12> bladeRanges{};
    GrassIndexRange tuftRange{};
    // [segments - 1][blades per instance - 1] for grouped draws of up to 10,000 children
    std::array<std::array<GrassIndexRange, 2>, 2> groupedRanges{};
};

// Children per grouped range: a grouped draw of b children per range uses its first (count / 10,000) x b
// indices.
inline constexpr std::uint32_t kGrassGroupedChildren = 10000;

// The blade meshes: per segment level s and blades per instance p, p x (6s - 3) indices over 2s + 1
// vertices per plane (two triangles per segment, one at the tip); the tuft quad; then the grouped ranges
// of s = 1, 2, each child's vertices following the previous child's.
GrassIndexedTopology BuildGrassIndexedTopology();

}  // namespace Frelk::Wexor
