#pragma once

// The one way every single-screen HUD element becomes a UI primitive: the fields the element decides (role,
// owner, quad, destination, uv, colour, layer, visibility) in one record, the atlas rectangle in texels
// normalised over its texture, and the test for a texture identity that names nothing, before which an
// element appends nothing.

#include <array>
#include <cstdint>
#include <vector>

#include "game/ui_model/UiPrimitive.h"

namespace WexorNativeGame {

// The single-screen UI atlas and the HUD's other textures are 512 × 256 texels unless an element says
// otherwise.
inline constexpr float kTopScreenHudAtlasWidth = 512.0f;
inline constexpr float kTopScreenHudAtlasHeight = 256.0f;

// A position or size (x, y) in top-screen pixels, or an atlas position or size in texels.
using TopScreenHudPoint = std::array<float, 2>;

// The owner address of the HUD's buttons and counters.
inline constexpr std::uint32_t kTopScreenHudButtonsOwner = 0x005C9940;

struct TopScreenHudPrimitiveFill {
    wexor::ui::UiPrimitiveRole role = 0;
    std::uint32_t owner_address = 0;
    std::uint32_t descriptor_address = 0;
    std::uint32_t source_quad = 0;
    wexor::ui::UiRect destination;
    wexor::ui::UiRect uv;
    wexor::ui::UiColor color;  // opaque white
    std::uint32_t layer = 0;
    bool visible = true;
};

// An identity with an empty key names no texture.
bool IsTopScreenHudTextureEmpty(const wexor::ui::UiTextureIdentity& texture);

// (x / width, y / height, w / width, h / height); a negative size mirrors the rectangle.
wexor::ui::UiRect TopScreenHudAtlasUv(float x, float y, float w, float h, float width = kTopScreenHudAtlasWidth,
                                      float height = kTopScreenHudAtlasHeight);

// Appends one primitive of subsystem 0 with the texture copied and every other field at its default.
void AppendTopScreenHudPrimitive(std::vector<wexor::ui::UiPrimitive>& primitives,
                                 const wexor::ui::UiTextureIdentity& texture, const TopScreenHudPrimitiveFill& fill);

}  // namespace WexorNativeGame
