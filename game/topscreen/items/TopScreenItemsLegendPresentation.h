#pragma once

// The two legends of the item pages outside the picker: "View Model" with the X glyph beside the gear
// cursor once the cursor has rested (fading in, then pulsing like the items hint), and the controls line
// on a small panel at the bottom while the view model is open, shrunk to fit 360 units.

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include "game/topscreen/hud/TopScreenItemsHint.h"
#include "game/ui_model/UiPrimitive.h"

namespace WexorNativeGame {

// The view model's controls: X zoom in, Y zoom out, the D-pad pans, B goes back.
inline constexpr std::string_view kTopScreenViewModelControlsText =
    "\x0E Zoom In   \x0F Zoom Out   \x16 Pan   \x15 Back";

// `fade` and `updates` come from the wide items runtime's GearViewModelLegend. Nothing when fade is 0,
// the bounds are unusable or the atlas is unset; the legend stays within x 2 to 318 of the canvas.
std::size_t AppendTopScreenGearViewModelLegendPresentation(const TopScreenItemsHintCursorBounds& gearCursor,
                                                           std::uint32_t fade, std::uint32_t updates,
                                                           const wexor::ui::UiTextureIdentity& uiAtlas,
                                                           std::vector<wexor::ui::UiPrimitive>& primitives);

std::size_t AppendTopScreenViewModelControlsPresentation(const wexor::ui::UiTextureIdentity& uiAtlas,
                                                         std::vector<wexor::ui::UiPrimitive>& primitives);

// The controls panel for any line of legend text, shrunk to 360 units when wider.
std::size_t AppendTopScreenControlsLinePresentation(std::string_view text, const wexor::ui::UiTextureIdentity& uiAtlas,
                                                    std::vector<wexor::ui::UiPrimitive>& primitives);

}  // namespace WexorNativeGame
