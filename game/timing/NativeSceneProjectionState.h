#pragma once

// The widescreen frustum policy's view of the scene: the console's and the output's aspects, the factors by
// which the visible extent grows, and per-call-site statistics. The session keeps the aspect fields current
// whenever it updates the scene presentation; the block-entry hub counts and records the calls it adjusts.

#include <array>
#include <cstdint>
#include <map>
#include <utility>

namespace WexorA32Window {

struct NativeSceneProjectionState {
    struct CallsiteStats {
        uint64_t calls = 0;
        float firstLeft = 0.0f;              // s0 of the first call
        float firstRight = 0.0f;             // s1 of the first call
        std::array<float, 6> lastFrustum{};  // s0 to s5 of the last frustum call; all 0 for orthographic sites
    };

    float nativeAspect = 5.0f / 3.0f;  // the console's top screen
    float outputAspect = 5.0f / 3.0f;  // width over height of the game view
    float horizontalExpansion = 1.0f;
    float verticalExpansion = 1.0f;
    uint8_t aspectMode = 0;   // 0 same aspect, 1 wider than 5:3, 2 narrower
    uint8_t aspectValid = 0;  // 1 once the aspect was computed from a view size
    float fovMultiplier = 1.0f;
    bool extendedDrawDistance = false;
    uint64_t frustumCalls = 0;
    uint64_t orthographicCalls = 0;
    // Keyed by (pc, return address), ordered by pc, then by return address.
    std::map<std::pair<uint32_t, uint32_t>, CallsiteStats> callsites;
};

}  // namespace WexorA32Window
