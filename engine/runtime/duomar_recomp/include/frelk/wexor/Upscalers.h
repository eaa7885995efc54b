#pragma once
// What the renderer's upscalers share with the graphics settings: how much each quality shrinks the
// render size, and which providers are temporal. A
// temporal upscaler reprojects earlier frames, so it needs motion vectors, temporal history and view
// metadata besides its own provider; the spatial one (NIS) needs none of them. Pure, never fails.
#include "frelk/wexor/settings/records/GraphicsSettings.h"

namespace Frelk::Wexor {

// How many times smaller the upscaler's input is than its output on each axis; 1 for values beyond
// the quality table.
constexpr float UpscalerScalingFactor(UpscalerQuality quality) {
    switch (quality) {
        case UpscalerQuality::UltraQuality:
            return 1.3f;
        case UpscalerQuality::Quality:
            return 1.5f;
        case UpscalerQuality::Balanced:
            return 1.7f;
        case UpscalerQuality::Performance:
            return 2.0f;
        case UpscalerQuality::UltraPerformance:
            return 3.0f;
        default:
            return 1.0f;
    }
}

// True for every provider but NIS, also for values beyond the provider table.
constexpr bool IsTemporalUpscaler(UpscalerProvider provider) {
    return provider != UpscalerProvider::NIS;
}

}  // namespace Frelk::Wexor
