#pragma once
// What the renderer's upscalers share with the graphics settings: how much each quality shrinks the
// render size, and which providers are temporal. A temporal upscaler reprojects earlier frames, so it needs motion
// vectors, temporal history and view metadata besides its own provider; the spatial one (NIS) needs none of them. The
// quality sets the ratio of output to render size and the length of the jitter sequence. Pure, never fails.
#include <cstdint>
#include <iterator>

#include "frelk/wexor/settings/records/GraphicsSettings.h"

namespace Frelk::Wexor {

// True for every provider but NIS, also for values beyond the provider table.
constexpr bool IsTemporalUpscaler(UpscalerProvider provider) {
    return provider != UpscalerProvider::NIS;
}

namespace UpscalerQualityTable {

struct Row {
    float scalingFactor;
    std::uint32_t jitterPhases;
};
// Indexed by the quality value, Native to UltraPerformance.
inline constexpr Row kRows[] = {{1.0f, 8}, {1.3f, 14}, {1.5f, 18}, {1.7f, 24}, {2.0f, 32}, {3.0f, 72}};

constexpr Row Lookup(UpscalerQuality quality) {
    const auto index = static_cast<std::uint8_t>(quality);
    return index < std::size(kRows) ? kRows[index] : kRows[0];
}

}  // namespace UpscalerQualityTable

// Output size over render size: 1.0 at Native and for values beyond the quality table.
constexpr float UpscalerScalingFactor(UpscalerQuality quality) {
    return UpscalerQualityTable::Lookup(quality).scalingFactor;
}

// The number of jitter phases a temporal upscaler cycles through at the quality (8 at Native and for
// values beyond the table).
constexpr std::uint32_t UpscalerJitterPhaseCount(UpscalerQuality quality) {
    return UpscalerQualityTable::Lookup(quality).jitterPhases;
}

// The mode number NRI and the DLSS module take for the quality: the same number, 2 (Quality) beyond the table.
constexpr std::uint32_t UpscalerModeNumber(UpscalerQuality quality) {
    const auto value = static_cast<std::uint32_t>(quality);
    return value > static_cast<std::uint32_t>(UpscalerQuality::UltraPerformance) ? 2u : value;
}

}  // namespace Frelk::Wexor
