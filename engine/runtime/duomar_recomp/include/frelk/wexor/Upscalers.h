#pragma once
// What the renderer's upscalers share with the graphics settings: which providers are temporal. A
// temporal upscaler reprojects earlier frames, so it needs motion vectors, temporal history and view
// metadata besides its own provider; the spatial one (NIS) needs none of them. Pure, never fails.
#include "frelk/wexor/settings/records/GraphicsSettings.h"

namespace Frelk::Wexor {

// True for every provider but NIS, also for values beyond the provider table.
constexpr bool IsTemporalUpscaler(UpscalerProvider provider) {
    return provider != UpscalerProvider::NIS;
}

}  // namespace Frelk::Wexor
