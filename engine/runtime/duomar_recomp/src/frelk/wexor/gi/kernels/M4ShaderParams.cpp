/*
 * Packs the settings for the M4 kernels into one parameter block: feature bits, the layout of a
 * level pyramid stored end to end in one buffer, and optional guiding and noise data. Null guide,
 * guiding or noise pointers leave their slots at the defaults.
 */
#include "frelk/wexor/gi/kernels/M4ShaderParams.h"

#include <algorithm>

namespace Frelk::Renderer::DiffuseGi {

M4ShaderParams MakeM4ShaderParams(const GatherInput& input, const GatherSettings& settings,
                                  const HierarchySettings& hierarchy, const GuideTable* guide,
                                  const GuidingSettings* guiding, const NoiseMask* noise, bool records) {
    M4ShaderParams p;
    // The visibility bit is inverted: it is raised when GuidedVisibility is off.
    const std::uint32_t flags =
        (settings.HierarchyFootprint ? kM4Footprint : 0u) | (settings.Cache == CacheMode::Mean ? kM4CacheMean : 0u) |
        (settings.Cache == CacheMode::Sh ? kM4CacheSh : 0u) | (settings.Guiding ? kM4Guiding : 0u) |
        (settings.Sequence.Kind == RotationKind::BlueNoise ? kM4Noise : 0u) |
        (settings.GuidedVisibility ? 0u : kM4IndependentA) | (records ? kM4Records : 0u);
    // At least one level keeps levels - 1 from wrapping around. The footprint level is then held
    // to the last one, so 4 levels with a requested 6 gives 3.
    const std::uint32_t levels = std::clamp(hierarchy.Levels, 1u, kM4MaxLevels);
    p.features[0] = flags;
    p.features[1] = std::min(levels - 1, settings.FootprintLevel);
    p.features[2] = levels;
    p.features[3] = std::min(hierarchy.ShOrder, 2u);

    std::uint32_t first = 0;
    for (std::uint32_t i = 0; i < levels; ++i) {
        // Sizes round up so that partial cells at the edge are kept, and 64-bit arithmetic
        // prevents the addition from wrapping. A 5x3 viewport gives levels of 5x3, 3x2 and 2x1,
        // starting at elements 0, 15 and 21.
        const std::uint64_t size = std::uint64_t{1} << i;
        const auto width = static_cast<std::uint32_t>((input.ViewportWidth + size - 1) / size);
        const auto height = static_cast<std::uint32_t>((input.ViewportHeight + size - 1) / size);
        p.level[i][0] = width;
        p.level[i][1] = height;
        p.level[i][2] = first;
        first += width * height;
    }

    p.hierarchy[0] = static_cast<float>(hierarchy.PlaneTolerance);
    p.hierarchy[1] = static_cast<float>(hierarchy.NormalCosine);
    p.hierarchy[2] = static_cast<float>(settings.SpacingScale);

    if (guide != nullptr) {
        p.guide[0] = guide->RegionsAcross;
        p.guide[1] = guide->RegionsDown;
        p.guide[2] = guide->RegionSizeLog2;
        p.guide[3] = guide->Bins;
    }
    if (guiding != nullptr) {
        p.guide_rates[0] = static_cast<float>(guiding->Mix);
        p.guide_rates[1] = static_cast<float>(guiding->Rate);
    }
    if (noise != nullptr) {
        p.noise[0] = noise->Width;
        p.noise[1] = noise->Height;
        p.noise[2] = noise->Depth;
        const std::uint64_t frame = settings.Sequence.Frame;
        // The frame wraps over the mask's depth, so frame 70 with depth 64 selects slice 6; a zero
        // depth skips the modulo.
        p.noise[3] = static_cast<std::uint32_t>(noise->Depth == 0 ? frame : frame % noise->Depth);
        // Multiplying as doubles avoids 32-bit overflow for large masks. A 64x64x16 mask has 65536
        // texels, giving a scale of 1/65536.
        const double texels = static_cast<double>(noise->Width) * noise->Height * noise->Depth;
        p.noise_scale[0] = static_cast<float>(1.0 / texels);
    }

    p.build[1] = settings.Sections;
    return p;
}

}  // namespace Frelk::Renderer::DiffuseGi
