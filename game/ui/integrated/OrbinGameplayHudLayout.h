#pragma once

// Where the integrated gameplay HUD places each element on the 426.66666 × 240 canvas, in the arrangement
// of the earlier home console's HUD: hearts and the magic meter at the top left, currency and small keys
// at the bottom left, the five buttons at the top right. A digit box gives the x and y of its first digit,
// the total width its digits share and their height.

#include <array>
#include <cstdint>

#include "game/ui_model/UiPrimitive.h"
#include "game/ui_model/state/WexorUiSemanticState.h"

namespace wexor::ui {

struct OrbinHudPoint {
    float x = 0.0f;
    float y = 0.0f;
};

struct OrbinHudSize {
    float width = 0.0f;
    float height = 0.0f;
};

struct OrbinGameplayHudLayout {
    OrbinHudSize canvas;
    std::uint16_t hearts_per_row = 0;
    OrbinHudPoint heart_origin;
    OrbinHudSize heart_size;
    OrbinHudPoint heart_step;
    UiRect magic_frame;
    UiRect magic_fill;
    UiRect currency_icon;
    UiRect currency_digits;  // digit box
    UiRect key_icon;
    UiRect key_digits;  // digit box
    std::array<UiRect, kWexorButtonCount> button_frames{};
    std::array<UiRect, kWexorButtonCount> button_icons{};
    std::array<UiRect, kWexorButtonCount> button_ammo{};  // digit boxes
    std::uint8_t currency_digit_profile = 0;
    std::uint8_t counter_digit_profile = 0;
};

OrbinGameplayHudLayout BuildCanonicalOrbinGameplayHudLayout();

}  // namespace wexor::ui
