#pragma once

// The single-screen profile's C-stick aiming options turned into what the input mapping applies: a
// sensitivity from the configured speed level, the two inversions, and a smoothing coefficient from the
// smoothing level (shared with the free camera). Levels beyond the table take its last entry, so a
// configuration file from a newer build can never index past it.

#include <cstdint>

#include "game/topscreen/config/TopScreenUiConfig.h"

namespace WexorNativeGame {

struct TopScreenCStickAimPolicy {
    float sensitivity = 1.0f;
    std::uint8_t invert_x = 0;
    std::uint8_t invert_y = 0;
};

// Sensitivity 1.0 at the default speed level 3.
TopScreenCStickAimPolicy ResolveTopScreenCStickAimPolicy(const TopScreenUiConfig& config);
// 1.0 (no smoothing) when off, falling to 0.1 at the heaviest level.
float ResolveTopScreenCStickSmoothingCoefficient(TopScreenFreeCameraSmoothing level);

}  // namespace WexorNativeGame
