#pragma once

// The free camera's option labels: the inversion mode and the speed level, each shown for a while after
// it changed, drawn from a glyph atlas of 16 × 16 cells of 8 × 16 pixels (128 × 256).

#include <cstddef>
#include <string_view>
#include <vector>

#include "game/topscreen/camera/TopScreenFreeCamera.h"
#include "game/ui_model/UiPrimitive.h"

namespace WexorNativeGame {

inline constexpr std::string_view kTopScreenCameraOptionGlyphs = "wexor/topscreen/camera_option_glyphs";

// One primitive per character of `text` in a row at `y`; the number appended.
std::size_t AppendOptionLabel(std::string_view text, float y, std::vector<wexor::ui::UiPrimitive>& list);

// While the inversion timer runs, its label at y 10; while the speed timer runs, the speed label below it
// (y 20) or in its place. The number of primitives appended.
std::size_t AppendTopScreenFreeCameraOptionPresentation(const TopScreenFreeCameraState& state,
                                                        std::vector<wexor::ui::UiPrimitive>& list);

}  // namespace WexorNativeGame
