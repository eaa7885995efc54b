#pragma once

// What the integrated file-select and name-entry screens share: their backdrop, the textured primitive of
// the native replacement art (keys under "orbin/", the whole texture), their two text colours and the
// glyphs of text, one texture per displayable character.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "game/ui_model/UiPrimitive.h"

namespace wexor::ui {

inline constexpr float kOrbinCanvasWidth = 426.66666f;
inline constexpr float kOrbinCanvasHeight = 240.0f;
// Text and choices not chosen, and the chosen one (also the colour of every highlight).
inline constexpr UiColor kOrbinDim{100.0f / 255.0f, 100.0f / 255.0f, 100.0f / 255.0f, 1.0f};
inline constexpr UiColor kOrbinBright{100.0f / 255.0f, 150.0f / 255.0f, 1.0f, 1.0f};
inline constexpr UiColor kOrbinWhite{};

inline constexpr UiPrimitiveRole kOrbinRoleCommand = 7;
inline constexpr UiPrimitiveRole kOrbinRoleBackdrop = 13;
inline constexpr UiPrimitiveRole kOrbinRoleHighlight = 14;
inline constexpr UiPrimitiveRole kOrbinRoleFileSelectText = 20;
inline constexpr UiPrimitiveRole kOrbinRoleNameEntryText = 21;

struct OrbinArt {
    std::string key;
    UiPrimitiveRole role = 0;
    std::uint32_t layer = 0;
    std::uint32_t source_quad = 0;
    UiRect destination;
    UiColor color;
};

// The two solid layers behind either screen.
void AppendOrbinFrontendBackdrop(UiSubsystem subsystem, std::vector<UiPrimitive>& primitives);
// A textured primitive over the whole texture (uv 0, 0, 1, 1).
void AppendOrbinArt(UiSubsystem subsystem, OrbinArt art, std::vector<UiPrimitive>& primitives);

// The code a glyph texture is named by: full-width forms as their ASCII counterparts, the ideographic space
// as a space, the single quotation marks as the apostrophe; only 0x20 to 0x7E have a glyph.
std::optional<std::uint8_t> OrbinGlyphDisplayCode(std::uint16_t character);
// "orbin/glyph/%02X" of the display code; empty when the character has no glyph.
std::string OrbinGlyphTextureKey(std::uint16_t character);
// The character's glyph on the name-entry screen; appends nothing for a character without one.
void AppendOrbinGlyph(std::uint16_t character, std::uint32_t source_quad, UiRect destination,
                      std::vector<UiPrimitive>& primitives);

}  // namespace wexor::ui
