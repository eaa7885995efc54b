#pragma once
// The contract between render size and output size of an upscaler (the key its cached instances are found
// by is NriDlssFeatureKey). The scene is rendered at output size divided by the quality's scaling factor (or, the other
// way round, an output is derived from a render size); both sizes are at least 1 × 1, so no caller ever sizes an image
// of zero texels. Pure values; nothing here fails.
#include <compare>
#include <cstdint>

#include "frelk/wexor/DlssFeatureKey.h"
#include "frelk/wexor/Upscalers.h"

namespace Frelk::Wexor {

struct UpscalerContract {
    UpscalerProvider provider = UpscalerProvider::NIS;
    UpscalerQuality quality = UpscalerQuality::Native;
    std::uint32_t outputWidth = 1;
    std::uint32_t outputHeight = 1;
    std::uint32_t renderWidth = 1;
    std::uint32_t renderHeight = 1;
    float scale = 1.0f;
    std::uint32_t jitterPhaseCount = 8;
    bool temporal = false;

    friend bool operator==(const UpscalerContract&, const UpscalerContract&) = default;
};

// The render size for an output size (each side output / scale, rounded half away from zero).
UpscalerContract ResolveUpscalerContract(UpscalerProvider provider, UpscalerQuality quality, std::uint32_t outputWidth,
                                         std::uint32_t outputHeight);
// The output size for a render size (each side render × scale, rounded the same way).
UpscalerContract ResolveUpscalerContractFromRender(UpscalerProvider provider, UpscalerQuality quality,
                                                   std::uint32_t renderWidth, std::uint32_t renderHeight);

}  // namespace Frelk::Wexor
