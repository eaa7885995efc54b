/*
 * Checks that the optional gather structures fit the viewport and settings before they are used.
 * ValidateGatherAcceleration looks only at what the settings or a records buffer call for, so an
 * unused structure may be null or stale. Each check returns the first problem as a message, or an
 * empty string when there is none, and changes nothing.
 */
#include "frelk/wexor/gi/reference/GatherAcceleration.h"

#include <cmath>

#include "frelk/wexor/gi/GuideTable.h"
#include "frelk/wexor/gi/NoiseMask.h"
#include "frelk/wexor/gi/reference/DepthHierarchy.h"

namespace Frelk::Renderer::DiffuseGi {

namespace {

// Regions of 2^log2 pixels needed to cover `pixels`; one for any region wider than 32-bit sizes.
std::uint64_t RegionsFor(std::uint32_t pixels, std::uint32_t log2) {
    // Shifting by the full width of a type is undefined, so large sizes are handled apart; one
    // such region covers any 32-bit extent.
    if (log2 >= 32) {
        return pixels > 0 ? 1 : 0;
    }
    // Rounds up in 64 bits, so extents near 2^32 do not wrap. With log2 of 4, 1080 pixels give
    // (1080 + 15) >> 4 = 68 regions.
    return (std::uint64_t{pixels} + (std::uint64_t{1} << log2) - 1) >> log2;
}

const char* ValidateHierarchy(std::uint32_t width, std::uint32_t height, const GatherSettings& settings,
                              const DepthHierarchy* hierarchy) {
    if (hierarchy == nullptr) {
        return "hierarchy or cache switched on without a hierarchy";
    }
    if (hierarchy->Width != width || hierarchy->Height != height) {
        return "hierarchy built for another viewport";
    }
    // The footprint level is used as an index, so level 3 needs at least four levels. At least two
    // are required in any case.
    if (hierarchy->Levels.size() < 2 || hierarchy->Levels.size() <= settings.FootprintLevel) {
        return "footprint level beyond the hierarchy";
    }
    if (settings.Cache == CacheMode::Sh &&
        (hierarchy->ShCount == 0 || hierarchy->Settings.ShOrder > 2 ||
         hierarchy->Sh.size() != std::uint64_t{4} * hierarchy->ShCount * hierarchy->Cells.size())) {
        return "SH cache switched on without SH data of order <= 2";
    }
    return "";
}

const char* ValidateGuide(std::uint32_t width, std::uint32_t height, const GuideTable* guide) {
    if (guide == nullptr) {
        return "guiding (or its records) switched on without a guide table";
    }
    if (guide->ViewportWidth != width || guide->ViewportHeight != height) {
        return "guide table built for another viewport";
    }
    if (guide->Bins < 1 || guide->Bins > 32) {
        return "guide bins outside [1, 32]";
    }
    if (guide->RegionsAcross != RegionsFor(width, guide->RegionSizeLog2) ||
        guide->RegionsDown != RegionsFor(height, guide->RegionSizeLog2)) {
        return "guide regions do not cover the viewport";
    }
    const std::uint64_t regions = std::uint64_t{guide->RegionsAcross} * guide->RegionsDown;
    // Each region has one more Cdf entry than bins: 8160 regions of 16 bins need 138720 Cdf
    // entries and 130560 densities.
    if (guide->Cdf.size() != regions * (guide->Bins + 1) || guide->Densities.size() != regions * guide->Bins) {
        return "guide table sizes do not match its regions";
    }
    for (const double density : guide->Densities) {
        // Zero is refused along with negative, infinite and NaN densities.
        if (!std::isfinite(density) || !(density > 0.0)) {
            return "guide densities must be finite and positive";
        }
    }
    return "";
}

}  // namespace

const char* ValidateGatherAcceleration(const GatherInput& input, const GatherSettings& settings,
                                       const GatherAcceleration& acceleration) {
    const std::uint32_t width = input.ViewportWidth;
    const std::uint32_t height = input.ViewportHeight;
    if (settings.HierarchyFootprint || settings.Cache != CacheMode::Off) {
        if (const char* message = ValidateHierarchy(width, height, settings, acceleration.Hierarchy); *message != 0) {
            return message;
        }
    }
    // Recording needs the guide table even when guiding itself is off.
    if (settings.Guiding || acceleration.Records != nullptr) {
        if (const char* message = ValidateGuide(width, height, acceleration.Guide); *message != 0) {
            return message;
        }
    }
    if (settings.Sequence.Kind == RotationKind::BlueNoise) {
        const NoiseMask* noise = acceleration.Noise;
        // A null mask counts as zero texels, so the test below stops before it dereferences the
        // pointer.
        const std::uint64_t texels = noise == nullptr ? 0 : std::uint64_t{noise->Width} * noise->Height * noise->Depth;
        if (texels == 0 || noise->Ranks.size() != texels) {
            return "blue-noise rotation without a mask";
        }
    }
    return "";
}

}  // namespace Frelk::Renderer::DiffuseGi
