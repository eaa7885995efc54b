#pragma once
// Keeps the toon light band profile (levels and thresholds) consistent with the band count: the even
// profile of a count, and resampling a profile, custom or not, when the count changes. Counts are
// used clamped to 2..6; all arithmetic is in 32-bit floats. Only LightBands, LightBandLevels and
// LightBandThresholds are read or written.
#include <cstdint>

#include "frelk/wexor/settings/records/EffectsSettings.h"

namespace Frelk::Wexor {

inline constexpr std::uint8_t kMinimumToonLightBands = 2;

// Rewrites levels and thresholds as the even profile of the stored count; unused entries become 1.
// LightBands and CustomLightBands are left as they are.
void ResetToonLightBandProfile(ToonStyleSettings& toon);

// Stores the requested count (clamped) and resamples the old profile onto it, keeping the first and
// the last level. A request equal to the stored count, once both are clamped, changes nothing at all.
void ResizeToonLightBandProfile(ToonStyleSettings& toon, std::uint8_t requestedBands);

}  // namespace Frelk::Wexor
