#pragma once

// The passes that adapt the composed single-screen HUD list to the user's layout: the HUD scale with its
// margins, the D-pad and button-group placement and the magic bar offset, and the clip to the 400 × 240
// canvas. Both are pure and run after every element has been appended.

#include <span>

#include "game/ui_model/UiPrimitive.h"

namespace WexorNativeGame {

struct TopScreenUiConfig;

struct TopScreenButtonGroupPlacement {
    float group_size = 1.0f;
    float group_offset_x = 0.0f;  // in unscaled units: the scaled offset is clamped to the screen edge room
    float group_offset_y = 0.0f;
};

TopScreenButtonGroupPlacement ResolveTopScreenButtonGroupPlacement(const TopScreenUiConfig& config);

// Leaves the list as it is when every adjustment is neutral; parked primitives (centre beyond 430, 280)
// never move.
void ApplyTopScreenHudScale(std::span<wexor::ui::UiPrimitive> primitives, const TopScreenUiConfig& config);

// Cuts every visible primitive to the canvas, moving its uv with it, and hides what is left empty or what
// holds a position or uv that is not a finite number.
void ApplyTopScreenGameplayCanvas(std::span<wexor::ui::UiPrimitive> primitives);

}  // namespace WexorNativeGame
