#pragma once

// The two extended item buttons at the left edge of the single-screen HUD, each shown by its own flag.
// Kept for callers other than the top-screen presentation, which does not draw them.

#include <array>
#include <cstddef>
#include <vector>

#include "game/topscreen/hud/TopScreenHudGeometryElement.h"
#include "game/ui_model/UiPrimitive.h"

namespace WexorNativeGame {

struct TopScreenExtendedItemButtonsGeometry {
    std::array<TopScreenHudGeometryElement, 2> elements{};
};

TopScreenExtendedItemButtonsGeometry BuildTopScreenExtendedItemButtonsGeometry(bool firstVisible, bool secondVisible);

std::size_t AppendTopScreenExtendedItemButtonsPresentation(const TopScreenExtendedItemButtonsGeometry& geometry,
                                                           const wexor::ui::UiTextureIdentity& texture,
                                                           std::vector<wexor::ui::UiPrimitive>& primitives);

}  // namespace WexorNativeGame
