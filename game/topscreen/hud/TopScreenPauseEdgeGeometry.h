#pragma once

// The two strips at the left and right edges of the single-screen pause menu: they slide in with the pause
// menu's fade, darken with the scene's fade-out, and either one can be hidden by the pages that cover the
// edges.

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "game/topscreen/hud/TopScreenHudPrimitive.h"
#include "game/ui_model/UiPrimitive.h"

namespace WexorNativeGame {

struct TopScreenPauseEdgeGeometry {
    std::array<TopScreenHudPoint, 2> positions{};
    std::array<TopScreenHudPoint, 2> sizes{};
    std::array<TopScreenHudPoint, 2> atlas_positions{};  // texels of a 256 × 256 texture
    std::array<TopScreenHudPoint, 2> atlas_sizes{};
    float strength = 0.0f;
};

// Positions on a 320-wide screen, which the append widens by 1.25. In a present play scene (state 3) the
// pause states 1 and 2 take the progress from the fade step, and the fade byte dims the strips.
TopScreenPauseEdgeGeometry BuildTopScreenPauseEdgeGeometry(bool scenePresent, std::uint8_t sceneState,
                                                           std::uint32_t pauseState, std::uint8_t fadeByte,
                                                           std::uint32_t fadeStep, float progress, float opacity,
                                                           bool hideFirst, bool hideSecond);

std::size_t AppendTopScreenPauseEdgePresentation(const TopScreenPauseEdgeGeometry& geometry,
                                                 const wexor::ui::UiTextureIdentity& texture,
                                                 std::vector<wexor::ui::UiPrimitive>& primitives);

}  // namespace WexorNativeGame
