#pragma once

// The small glyph sheet the single-screen camera options write their labels with
// ("wexor/topscreen/camera_option_glyphs"): 128 × 256 pixels, 16 × 16 cells of 8 × 16 indexed by character
// code, nineteen characters drawn white on a black 6 × 10 box, everything else transparent.

#include "game/ui_model/UiPrimitive.h"

namespace WexorNativeGame {

inline constexpr std::uint16_t kWexorNativeUiGlyphTextureWidth = 128;
inline constexpr std::uint16_t kWexorNativeUiGlyphTextureHeight = 256;

// Replaces the size and pixels of `out`; leaves its other fields.
void BuildWexorNativeUiGlyphTexture(wexor::ui::UiTexturePixels& out);

}  // namespace WexorNativeGame
