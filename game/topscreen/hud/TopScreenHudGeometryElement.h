#pragma once

// One placed piece of the single-screen UI atlas, the shape the touch labels, the auxiliary touch buttons
// and the extended item buttons are built in, and its append.

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "game/ui_model/UiPrimitive.h"

namespace WexorNativeGame {

struct TopScreenHudGeometryElement {
    bool visible = false;
    float x = 0.0f;
    float y = 0.0f;
    float w = 0.0f;
    float h = 0.0f;
    float atlas_x = 0.0f;
    float atlas_y = 0.0f;
    float atlas_w = 0.0f;
    float atlas_h = 0.0f;
    float r = 1.0f;
    float g = 1.0f;
    float b = 1.0f;
    float a = 1.0f;
};

struct TopScreenHudElementFamily {
    wexor::ui::UiPrimitiveRole role = 0;
    std::uint32_t owner_address = 0;
    std::uint32_t layer = 0;
    std::uint32_t first_quad = 0;  // element k is source quad first_quad + k
    bool require_alpha = false;    // an element whose colour alpha is 0 is left out too
};

// Appends the visible elements over the 512 × 256 atlas; nothing for an empty texture. Returns the number
// appended.
std::size_t AppendTopScreenHudGeometryElements(std::span<const TopScreenHudGeometryElement> elements,
                                               const TopScreenHudElementFamily& family,
                                               const wexor::ui::UiTextureIdentity& texture,
                                               std::vector<wexor::ui::UiPrimitive>& primitives);

}  // namespace WexorNativeGame
