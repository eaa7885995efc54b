#pragma once
// What names one DLSS feature: its output size, quality, whether the input colour is sRGB-encoded and
// the render preset handed to the DLSS module. Keys order by width, then height, quality, sRGB flag and
// preset, all unsigned. Pure, never fails.
#include <compare>
#include <cstdint>

#include "frelk/wexor/settings/records/GraphicsSettings.h"

namespace Frelk::Wexor {

struct NriDlssFeatureKey {
    std::uint32_t outputWidth = 0;
    std::uint32_t outputHeight = 0;
    std::uint8_t quality = 0;  // UpscalerQuality, 0 to 5
    std::uint8_t srgb = 0;     // 0 or 1
    std::uint8_t preset = 0;

    auto operator<=>(const NriDlssFeatureKey&) const = default;
};

// The preset the DLSS module gets: 11 for the transformer model, for the CNN model 6 at ultra
// performance and 5 otherwise, 0 (the module's default) for every other model.
constexpr std::uint32_t DlssRenderPreset(DlssModel model, UpscalerQuality quality) {
    switch (model) {
        case DlssModel::Transformer:
            return 11;
        case DlssModel::CNN:
            return quality == UpscalerQuality::UltraPerformance ? 6 : 5;
        default:
            return 0;
    }
}

}  // namespace Frelk::Wexor
