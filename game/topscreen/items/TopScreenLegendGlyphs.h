#pragma once

// The pieces of the single-screen UI atlas (512 × 256 texels) and of the game's item icon sheet (512 × 512,
// 12 icons of 42 × 42 per row) that the item pages' overlays draw, each as one table: the legend font
// (letters and the button glyphs written into text as control codes), the A glyph, the view eye, the cycle
// badge, the panel's nine slices, the screen dim and the map icon. The legend writer lays text out in
// these glyphs.

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include "game/ui_model/UiPrimitive.h"

namespace WexorNativeGame {

struct TopScreenAtlasRect {
    float x = 0.0f;
    float y = 0.0f;
    float w = 0.0f;
    float h = 0.0f;
};

// A letter draws at (x + scale · x_offset, y + scale · y_offset) and advances by scale · advance; a button
// glyph is drawn as a square-ish icon from its atlas rectangle and has no offsets or advance of its own.
struct TopScreenLegendGlyph {
    char code = 0;
    bool button = false;
    TopScreenAtlasRect atlas;
    float y_offset = 0.0f;
    float x_offset = 0.0f;
    float advance = 0.0f;
};

// Control codes of the button glyphs.
inline constexpr char kTopScreenGlyphX = '\x0E';
inline constexpr char kTopScreenGlyphY = '\x0F';
inline constexpr char kTopScreenGlyphB = '\x15';
inline constexpr char kTopScreenGlyphDpad = '\x16';

inline constexpr TopScreenAtlasRect kTopScreenAGlyph{46.0f, 89.0f, 32.0f, 32.0f};
inline constexpr TopScreenAtlasRect kTopScreenViewEye{452.0f, 73.0f, 47.0f, 30.0f};
inline constexpr TopScreenAtlasRect kTopScreenCycleBadge{320.0f, 3.0f, 40.0f, 40.0f};
inline constexpr TopScreenAtlasRect kTopScreenScreenDim{402.0f, 197.0f, 16.0f, 16.0f};
inline constexpr TopScreenAtlasRect kTopScreenDpadGlyph{385.0f, 108.0f, 29.0f, 29.0f};

// The panel's nine slices: column c and row r take u, width = kTopScreenPanelColumns[c] and
// v, height = kTopScreenPanelRows[r].
struct TopScreenPanelSlice {
    float start = 0.0f;
    float size = 0.0f;
};
inline constexpr std::array<TopScreenPanelSlice, 3> kTopScreenPanelColumns{
    {{375.0f, 12.0f}, {387.0f, 1.0f}, {491.0f, 12.0f}}};
inline constexpr std::array<TopScreenPanelSlice, 3> kTopScreenPanelRows{{{38.0f, 6.0f}, {44.0f, 1.0f}, {64.0f, 6.0f}}};

// In the item icon sheet.
inline constexpr float kTopScreenItemSheetSize = 512.0f;
inline constexpr TopScreenAtlasRect kTopScreenMapIcon{420.5f, 380.5f, 41.0f, 41.0f};
TopScreenAtlasRect TopScreenItemSheetCell(std::uint32_t item);

// The glyph of a character; null for a character the legend font does not have.
const TopScreenLegendGlyph* PickerCharacter(char c);

// The legend font's base scale: a legend scale of 1 draws letters at 0.422836 of their atlas size.
inline constexpr float kTopScreenLegendGlyphScale = 0.422836f;

// How far a legend advances x at `scale`: each letter by its advance, each button glyph by its drawn
// width + 2; unlisted characters count nothing.
float TopScreenLegendWidth(std::string_view text, float scale);

// One piece of the item-page overlays: a primitive of subsystem Items with the texture copied, its texels
// normalised over the UI atlas or, for `item_sheet`, over the item icon sheet.
struct TopScreenItemsPieceFill {
    wexor::ui::UiPrimitiveRole role = 0;
    std::uint32_t owner_address = 0;
    std::uint32_t source_quad = 0;
    std::uint32_t layer = 0;
    wexor::ui::UiRect destination;
    TopScreenAtlasRect texels;
    bool item_sheet = false;
    wexor::ui::UiColor color;
};
void AppendTopScreenItemsPiece(std::vector<wexor::ui::UiPrimitive>& primitives,
                               const wexor::ui::UiTextureIdentity& texture, const TopScreenItemsPieceFill& fill);

// What a legend's primitives share: subsystem Items, role 19, white at `alpha`, the UI atlas.
struct TopScreenLegendStyle {
    float scale = 1.0f;
    float alpha = 1.0f;
    float x_offset = 0.0f;  // added to every x drawn
    std::uint32_t owner_address = 0;
    std::uint32_t layer = 0;
};

// Writes `text` from (x, y), each glyph as one primitive whose source quad is the list's size before it;
// unlisted characters are skipped. Nothing for an unset atlas. Returns the number appended.
std::size_t AppendLegend(std::string_view text, float x, float y, const TopScreenLegendStyle& style,
                         const wexor::ui::UiTextureIdentity& uiAtlas, std::vector<wexor::ui::UiPrimitive>& primitives);

}  // namespace WexorNativeGame
