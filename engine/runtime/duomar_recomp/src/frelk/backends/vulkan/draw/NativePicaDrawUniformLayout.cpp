// Layout of a native PICA draw's uniform ranges and the toon parameter record.
#include "frelk/backends/vulkan/draw/NativePicaDrawUniformLayout.h"

#include <algorithm>

namespace Frelk {

// Gives the space the ranges take from an aligned start. Each size is rounded up on its own: with
// an alignment of 256, sizes 100 and 300 need 256 + 512 = 768 bytes.
std::uint64_t NativePicaDrawUniformBytes(const NativePicaDrawUniformSizes& sizes, std::uint64_t alignment) {
    std::uint64_t total = 0;
    for (const std::optional<std::uint64_t>& size : sizes) {
        if (size) {
            total += AlignNativePicaUniform(*size, alignment);
        }
    }
    return total;
}

// Aligns the start and each following offset, so the ranges keep the order of the sizes without
// overlapping. A size that is absent keeps its default range and takes no space. From 0 with
// alignment 256, sizes 100 and 300 land at 0 and 256.
NativePicaDrawUniformRanges LayOutNativePicaDrawUniforms(const NativePicaDrawUniformSizes& sizes, std::uint64_t start,
                                                         std::uint64_t alignment) {
    NativePicaDrawUniformRanges ranges{};
    std::uint64_t offset = AlignNativePicaUniform(start, alignment);
    for (std::size_t i = 0; i < sizes.size(); ++i) {
        if (!sizes[i]) {
            continue;
        }
        ranges[i] = {offset, *sizes[i], true};
        offset = AlignNativePicaUniform(offset + *sizes[i], alignment);
    }
    return ranges;
}

}  // namespace Frelk

namespace Frelk::Wexor {

ToonSurfaceParameters BuildToonSurfaceParameters(const ToonSettings& toon) {
    // Stores the number of steps between bands, not of bands: 4 bands give 3.0, and a setting of 9
    // is clamped to 6 and gives 5.0. The lower clamp keeps the value at 1 or more.
    const float bands = static_cast<float>(std::clamp<int>(toon.LightBands, 2, 6) - 1);
    const auto& levels = toon.LightBandLevels;
    const auto& thresholds = toon.LightBandThresholds;
    // The entries are positional, in rows of four floats. The constant zeros hold their places, so
    // removing one would shift every value after it.
    return {{
        bands,
        toon.BandSoftness,
        toon.Saturation,
        toon.CustomLightBands ? 1.0f : 0.0f,  //
        toon.ShadowTint[0],
        toon.ShadowTint[1],
        toon.ShadowTint[2],
        toon.ShadowStrength,  //
        toon.RimTint[0],
        toon.RimTint[1],
        toon.RimTint[2],
        toon.RimStrength,  //
        toon.Mode != ToonMode::Off ? 1.0f : 0.0f,
        0.0f,
        toon.RimWidth,
        0.0f,  //
        levels[0],
        levels[1],
        levels[2],
        levels[3],  //
        levels[4],
        levels[5],
        0.0f,
        0.0f,  //
        thresholds[0],
        thresholds[1],
        thresholds[2],
        thresholds[3],  //
        thresholds[4],
        0.0f,
        0.0f,
        0.0f,  //
    }};
}

}  // namespace Frelk::Wexor
