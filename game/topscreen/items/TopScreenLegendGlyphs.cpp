/*
 * Lays out short legend texts from a fixed glyph table and turns texel rectangles into UI
 * primitives. Measuring and writing walk a text the same way: look the character up, scale its
 * metrics, move x on. The two loops must stay in step, or a measured width no longer fits what is
 * drawn. Each drawn glyph goes through AppendTopScreenItemsPiece, which normalises its texels and
 * tags the primitive. Nothing is kept between calls.
 */
#include "game/topscreen/items/TopScreenLegendGlyphs.h"

#include "game/topscreen/hud/TopScreenHudPrimitive.h"

namespace WexorNativeGame {
namespace {

// The y offset comes before the x offset, as in the struct, because the value is built by
// position.
constexpr TopScreenLegendGlyph Letter(char code, float x, float y, float w, float h, float yOffset, float xOffset,
                                      float advance) {
    return {code, false, {x, y, w, h}, yOffset, xOffset, advance};
}

constexpr TopScreenLegendGlyph Button(char code, float x, float y, float w, float h) {
    return {code, true, {x, y, w, h}, 0.0f, 0.0f, 0.0f};
}

// code: atlas x, y, w, h, y offset, x offset, advance.
constexpr std::array kGlyphs{
    Letter(' ', 0, 0, 0, 0, 0, 0, 10),
    Letter('(', 349, 108, 15, 31, 1, -2, 11),
    Letter(')', 367, 108, 15, 31, 1, -3, 11),
    Letter('A', 462, 139, 24, 25, 3, -3, 19),
    Letter('B', 350, 170, 21, 25, 3, -1, 19),
    Letter('C', 77, 124, 22, 26, 2, -2, 19),
    Letter('H', 102, 152, 22, 25, 3, -1, 21),
    Letter('I', 388, 197, 11, 25, 3, -1, 10),
    Letter('M', 165, 124, 25, 25, 3, -1, 24),
    Letter('O', 435, 140, 24, 25, 3, -2, 21),
    Letter('P', 296, 171, 21, 25, 3, -1, 18),
    Letter('V', 300, 143, 23, 25, 3, -3, 19),
    Letter('Z', 250, 176, 21, 25, 3, -2, 18),
    Letter('a', 143, 208, 20, 20, 8, -2, 16),
    Letter('c', 25, 209, 19, 20, 8, -2, 16),
    Letter('d', 486, 167, 20, 25, 3, -2, 17),
    Letter('e', 326, 143, 20, 20, 8, -2, 16),
    Letter('i', 441, 196, 11, 25, 3, -2, 8),
    Letter('k', 149, 180, 20, 25, 3, -2, 15),
    Letter('l', 374, 197, 11, 25, 3, -2, 9),
    Letter('m', 195, 204, 26, 20, 8, -2, 23),
    Letter('n', 79, 153, 20, 20, 8, -2, 17),
    Letter('o', 296, 199, 21, 20, 8, -2, 17),
    Letter('r', 220, 124, 16, 20, 8, -2, 12),
    Letter('t', 320, 46, 16, 24, 4, -3, 11),
    Letter('u', 97, 208, 20, 20, 8, -2, 17),
    Letter('w', 224, 204, 26, 20, 8, -3, 21),
    Button(kTopScreenGlyphX, 116, 89, 32, 32),
    Button(kTopScreenGlyphY, 151, 89, 32, 32),
    Button(kTopScreenGlyphB, 81, 89, 32, 32),
    Button(kTopScreenGlyphDpad, 385, 108, 29, 29),
};

// Twelve cells of 42 texels take 504 of the sheet's 512, so the cell size cannot be derived by
// dividing the sheet width by the cells per row.
constexpr std::uint32_t kSheetCell = 42;
constexpr std::uint32_t kSheetCellsPerRow = 12;
constexpr wexor::ui::UiPrimitiveRole kLegendRole = 19;

// A button glyph is 1.55 of a 19-unit line high, at the legend's glyph scale.
float ButtonHeight(float glyphScale) {
    // At legend scale 1 the glyph scale is 0.422836, which gives a height of about 12.45.
    return glyphScale * 19.0f * 1.55f;
}

// Keeps the atlas aspect ratio, so a 32 by 32 glyph is as wide as it is high. Call it for button
// glyphs only: the space has an atlas height of 0 and would divide by it.
float ButtonWidth(const TopScreenLegendGlyph& glyph, float glyphScale) {
    return ButtonHeight(glyphScale) * glyph.atlas.w / glyph.atlas.h;
}

}  // namespace

TopScreenAtlasRect TopScreenItemSheetCell(std::uint32_t item) {
    // Item 14 is column 2, row 1, so its cell starts at (84, 42). Only items 0 to 143 give a cell
    // wholly inside the sheet.
    return {static_cast<float>(item % kSheetCellsPerRow * kSheetCell),
            static_cast<float>(item / kSheetCellsPerRow * kSheetCell), static_cast<float>(kSheetCell),
            static_cast<float>(kSheetCell)};
}

void AppendTopScreenItemsPiece(std::vector<wexor::ui::UiPrimitive>& primitives,
                               const wexor::ui::UiTextureIdentity& texture, const TopScreenItemsPieceFill& fill) {
    // The flag must match the texture passed in, since the two images differ in height and the
    // same texel row would give another v.
    const float width = fill.item_sheet ? kTopScreenItemSheetSize : kTopScreenHudAtlasWidth;
    const float height = fill.item_sheet ? kTopScreenItemSheetSize : kTopScreenHudAtlasHeight;
    TopScreenHudPrimitiveFill hud;
    hud.role = fill.role;
    hud.owner_address = fill.owner_address;
    hud.source_quad = fill.source_quad;
    hud.destination = fill.destination;
    hud.uv = TopScreenHudAtlasUv(fill.texels.x, fill.texels.y, fill.texels.w, fill.texels.h, width, height);
    hud.color = fill.color;
    hud.layer = fill.layer;
    AppendTopScreenHudPrimitive(primitives, texture, hud);
    // Relies on the helper having put the new primitive at the end of the list.
    primitives.back().subsystem = wexor::ui::UiSubsystem::Items;
}

// The match is exact and case-sensitive. The result points into the static table, so it stays
// valid and must not be freed.
const TopScreenLegendGlyph* PickerCharacter(char c) {
    for (const TopScreenLegendGlyph& glyph : kGlyphs) {
        if (glyph.code == c) {
            return &glyph;
        }
    }
    return nullptr;
}

float TopScreenLegendWidth(std::string_view text, float scale) {
    const float e = scale * kTopScreenLegendGlyphScale;
    float width = 0.0f;
    for (const char c : text) {
        const TopScreenLegendGlyph* glyph = PickerCharacter(c);
        if (glyph == nullptr) {
            continue;
        }
        // At scale 1, "A " measures 0.422836 · (19 + 10), about 12.26, and a square button about
        // 14.45. The 2 is not scaled.
        width += glyph->button ? ButtonWidth(*glyph, e) + 2.0f : e * glyph->advance;
    }
    return width;
}

std::size_t AppendLegend(std::string_view text, float x, float y, const TopScreenLegendStyle& style,
                         const wexor::ui::UiTextureIdentity& uiAtlas, std::vector<wexor::ui::UiPrimitive>& primitives) {
    if (IsTopScreenHudTextureEmpty(uiAtlas)) {
        return 0;
    }
    const float e = style.scale * kTopScreenLegendGlyphScale;
    std::size_t appended = 0;
    const auto append = [&](const TopScreenLegendGlyph& glyph, wexor::ui::UiRect destination) {
        TopScreenItemsPieceFill fill;
        fill.role = kLegendRole;
        fill.owner_address = style.owner_address;
        // Read before the append, so it equals the index the primitive is about to get, counting
        // whatever the list already held.
        fill.source_quad = static_cast<std::uint32_t>(primitives.size());
        // Shifts only the drawn rectangle; the running x, and so the spacing, is unaffected.
        destination.x += style.x_offset;
        fill.destination = destination;
        fill.texels = glyph.atlas;
        fill.color.a = style.alpha;
        fill.layer = style.layer;
        AppendTopScreenItemsPiece(primitives, uiAtlas, fill);
        ++appended;
    };
    for (const char c : text) {
        const TopScreenLegendGlyph* glyph = PickerCharacter(c);
        if (glyph == nullptr) {
            continue;
        }
        if (glyph->button) {
            const float h = ButtonHeight(e);
            const float w = ButtonWidth(*glyph, e);
            // Centres the button on the capitals: their y offset of 3 plus half their height of 25
            // is 15.5. At scale 1 the centre is y + 8.55 and the top about y + 2.33.
            append(*glyph, {x + 1.0f, y + 2.0f + e * 15.5f - h / 2.0f, w, h});
            // One unit of gap on each side of the icon, the same sum that TopScreenLegendWidth
            // adds.
            x += w + 2.0f;
            continue;
        }
        // The space has an empty rectangle: it moves x on but adds no primitive and is not counted
        // in the result.
        if (glyph->atlas.w > 0.0f) {
            append(*glyph,
                   {x + e * glyph->x_offset, y + 2.0f + e * glyph->y_offset, e * glyph->atlas.w, e * glyph->atlas.h});
        }
        x += e * glyph->advance;
    }
    return appended;
}

}  // namespace WexorNativeGame
