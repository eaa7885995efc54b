// The legend font and writer (letters, button glyphs, skipped characters), the gear's "View Model" legend
// (band, fade-in, pulse, refusals) and the view model's controls line (its text, panel and shrinking).
#include "game/topscreen/items/TopScreenItemsLegendPresentation.h"

#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "game/topscreen/items/TopScreenLegendGlyphs.h"

namespace {

using namespace WexorNativeGame;
using wexor::ui::UiPrimitive;
using wexor::ui::UiTextureIdentity;

// Passed wherever primitives are expected. The refusal checks pass a default-constructed identity
// in its place and expect a return of 0.
const UiTextureIdentity kAtlas{0, 0, "wexor/topscreen/3.0/ui_atlas"};

// Works through the character table first, then where AppendLegend puts letters and button glyphs,
// and last how TopScreenLegendWidth measures the same text.
TEST(TopScreenItemsLegendPresentation, TheLegendFontSkipsUnlistedCharacters) {
    for (const char c : std::string("ABCHIMOPVZacdeiklmnortuw ()\x0E\x0F\x15\x16")) {
        EXPECT_NE(PickerCharacter(c), nullptr) << static_cast<int>(c);
    }
    // These have no entry in the table, which makes PickerCharacter return null.
    for (const char c : std::string("bDxz?.\x0D\x17")) {
        EXPECT_EQ(PickerCharacter(c), nullptr) << static_cast<int>(c);
    }
    EXPECT_TRUE(PickerCharacter('\x16')->button);
    EXPECT_EQ(PickerCharacter('\x16')->atlas.w, 29.0f);
    EXPECT_EQ(PickerCharacter('w')->advance, 21.0f);

    // The values differ from one another, so a field copied to the wrong place in a primitive
    // shows up below.
    TopScreenLegendStyle style;
    style.scale = 2.0f;
    style.alpha = 0.5f;
    style.x_offset = 80.0f;
    style.owner_address = 0x1234;
    style.layer = 7;
    // Two default primitives go in first, so the appended ones land at index 2 and 3 and
    // source_quad can be told apart from a count that starts at 0.
    std::vector<UiPrimitive> plain(2);
    std::vector<UiPrimitive> skipped(2);
    ASSERT_EQ(AppendLegend("A B", 10.0f, 20.0f, style, kAtlas, plain), 2u) << "the space only advances";
    // '?', 'x' and \x01 are unlisted and leave no gap, while the space still moves the pen by its
    // 10 units.
    ASSERT_EQ(AppendLegend("A?x B\x01", 10.0f, 20.0f, style, kAtlas, skipped), 2u);
    ASSERT_EQ(skipped.size(), 4u);
    EXPECT_EQ(skipped[3].destination.x, plain[3].destination.x) << "skipped characters do not advance";
    // Size of one font unit on the screen: 2 × 0.422836 = 0.845672. 'A' therefore starts at 90 −
    // 2.537 = 87.463 and 'B' at 90 + 28 × 0.845672 = 113.679.
    const float e = 2.0f * 0.422836f;
    // 'A': x offset −3, y offset 3, 24 × 25; then 19 + 10 on to 'B' (x offset −1).
    EXPECT_FLOAT_EQ(plain[2].destination.x, 80.0f + 10.0f - 3.0f * e);
    EXPECT_FLOAT_EQ(plain[2].destination.y, 20.0f + 2.0f + 3.0f * e);
    EXPECT_FLOAT_EQ(plain[2].destination.width, 24.0f * e);
    EXPECT_FLOAT_EQ(plain[3].destination.x, 80.0f + 10.0f + 29.0f * e - e);
    EXPECT_EQ(plain[2].source_quad, 2u) << "indexed by the list's size";
    EXPECT_EQ(plain[3].source_quad, 3u);
    EXPECT_EQ(plain[3].owner_address, 0x1234u);
    EXPECT_EQ(plain[3].layer, 7u);
    EXPECT_EQ(plain[3].role, 19);
    EXPECT_EQ(plain[3].color.a, 0.5f);
    // Texel coordinates are divided by the atlas size of 512 × 256, so 'A' is read from texel
    // (350, 170).
    EXPECT_FLOAT_EQ(plain[3].uv.x, 350.0f / 512.0f);
    EXPECT_FLOAT_EQ(plain[3].uv.y, 170.0f / 256.0f);

    // A button glyph is 1.55 of a 19-unit line high, centred on the line, and advances its width + 2.
    std::vector<UiPrimitive> button;
    // The literal is split because a hex escape takes in every hex digit that follows it, and 'A'
    // is one: unsplit, it would read as the single escape 0x16A.
    ASSERT_EQ(AppendLegend("\x16"
                           "A",
                           0.0f, 0.0f, style, kAtlas, button),
              2u);
    // 0.845672 × 29.45 = 24.905. The glyph is square and drawn 1 right of its slot, and its centre
    // lies 15.5 font units below the same 2 that the letters start from.
    const float h = e * 19.0f * 1.55f;
    EXPECT_FLOAT_EQ(button[0].destination.height, h);
    EXPECT_FLOAT_EQ(button[0].destination.width, h);
    EXPECT_FLOAT_EQ(button[0].destination.x, 81.0f);
    EXPECT_FLOAT_EQ(button[0].destination.y, 2.0f + e * 15.5f - h / 2.0f);
    // The letter starts after the glyph's slot: 80 + 24.905 + 2, less its own 3 units of x offset,
    // gives 104.368.
    EXPECT_FLOAT_EQ(button[1].destination.x, 80.0f + h + 2.0f - 3.0f * e);
    // The width sums advances and not drawn edges: 24.905 + 2 + 16.068 = 42.973. The added 2 is
    // not multiplied by the scale.
    EXPECT_FLOAT_EQ(TopScreenLegendWidth("\x16"
                                         "A",
                                         2.0f),
                    h + 2.0f + 19.0f * e);
    EXPECT_EQ(AppendLegend("AB", 0.0f, 0.0f, style, UiTextureIdentity{}, button), 0u);
}

// Bounds of a valid cursor 40 wide and 40 high. A NaN bottom makes the top NaN as well.
// canvas_offset_x keeps its default unless the caller sets it.
TopScreenItemsHintCursorBounds Gear(float x, float bottom = 100.0f) {
    TopScreenItemsHintCursorBounds b;
    b.valid = true;
    b.center_x = x;
    b.top = bottom - 40.0f;
    b.bottom = bottom;
    b.width = 40.0f;
    return b;
}

struct Extent {
    float left = 0.0f;
    float right = 0.0f;
};

// Canvas x (the offset taken off) of the X glyph's slot and of the legend's last advance.
Extent Span(const std::vector<UiPrimitive>& list, float offset) {
    // The letters are drawn at scale 0.62, so one font unit is 0.262158. The list must not be
    // empty, since both ends of it are read.
    const float e = 0.62f * 0.422836f;
    // The glyph is drawn 1 right of its slot; the last letter "l" has x offset −2 and advance 9.
    return {list.front().destination.x - 1.0f - offset, list.back().destination.x + 11.0f * e - offset};
}

TEST(TopScreenItemsLegendPresentation, ViewModelStaysInTheBandAndPulsesOnceFadedIn) {
    // 12.584642 is the advance of the X glyph at its own scale of 0.85: 0.85 × 0.422836 × 29.45 +
    // 2. The other 167 font units add 43.780, which makes the legend 56.365 wide.
    const float width = 10.0f * 0.62f * 0.422836f + 12.584642f + 157.0f * 0.62f * 0.422836f;
    struct Case {
        const char* name;
        float centre;  // on the screen
        float offset;
        float left;  // on the canvas
    };
    // Canvas centre is the screen centre less the offset. 240 − 80 = 160 fits, so the left edge is
    // 131.817. 60 − 80 = −20 would start off the canvas and is held at 2. 340 and 320 both run
    // past 318, so they give the same left edge of 261.635.
    for (const Case c :
         {Case{"centred on the cursor", 240.0f, 80.0f, 160.0f - width / 2.0f},
          Case{"held at the left", 60.0f, 80.0f, 2.0f}, Case{"held at the right", 420.0f, 80.0f, 318.0f - width},
          Case{"a canvas further right", 420.0f, 100.0f, 318.0f - width}}) {
        TopScreenItemsHintCursorBounds b = Gear(c.centre);
        b.canvas_offset_x = c.offset;
        std::vector<UiPrimitive> list;
        // A fade of 20 is past the 12 fade-in updates and 45 is the pulse's top, so alpha is 1.
        // The ten primitives are the X glyph and nine letters; the space adds none. Span depends
        // on this assertion.
        ASSERT_EQ(AppendTopScreenGearViewModelLegendPresentation(b, 20, 45, kAtlas, list), 10u) << c.name;
        const Extent span = Span(list, c.offset);
        EXPECT_NEAR(span.left, c.left, 1e-3f) << c.name;
        EXPECT_NEAR(span.right - span.left, width, 1e-3f) << c.name;
        EXPECT_GE(span.left, 2.0f - 1e-3f);
        EXPECT_LE(span.right, 318.0f + 1e-3f);
        for (const UiPrimitive& p : list) {
            EXPECT_EQ(p.owner_address, 0x005E9A58u);
            EXPECT_EQ(p.layer, 15u);
            EXPECT_FLOAT_EQ(p.color.a, 1.0f) << "the pulse's top at 45 updates";
        }
        EXPECT_FLOAT_EQ(list.front().uv.x, 116.0f / 512.0f) << "the X glyph first";
        // The glyph has a larger scale than the letters, 0.85 against 0.62, which gives a height
        // of 10.585.
        EXPECT_FLOAT_EQ(list.front().destination.height, 0.85f * 0.422836f * 19.0f * 1.55f);
    }
    // Fading in over the first 12, then the 90-update pulse between 0.73 and 1.
    struct Alpha {
        std::uint32_t fade;
        std::uint32_t updates;
        float alpha;
    };
    // Alpha is the pulse times fade / 12, with that factor held at 1 from 12 on. The pulse climbs
    // for 45 updates and falls for 45: 135 wraps to 45 and gives 1, and 60 gives 0.667 × 0.27 +
    // 0.73 = 0.91.
    for (const Alpha a : {Alpha{1, 45, 1.0f / 12.0f}, Alpha{6, 0, 0.73f * 0.5f}, Alpha{11, 45, 11.0f / 12.0f},
                          Alpha{12, 0, 0.73f}, Alpha{12, 90, 0.73f}, Alpha{400, 45, 1.0f}, Alpha{13, 135, 1.0f},
                          Alpha{13, 60, (2.0f - 60.0f / 45.0f) * 0.27f + 0.73f}}) {
        std::vector<UiPrimitive> list;
        AppendTopScreenGearViewModelLegendPresentation(Gear(200.0f), a.fade, a.updates, kAtlas, list);
        ASSERT_FALSE(list.empty());
        EXPECT_NEAR(list.back().color.a, a.alpha, 1e-5f) << a.fade << " " << a.updates;
    }
    const float nan = std::numeric_limits<float>::quiet_NaN();
    TopScreenItemsHintCursorBounds invalid = Gear(200.0f);
    invalid.valid = false;
    std::vector<UiPrimitive> none;
    // A fade of 0 appends nothing instead of primitives with alpha 0. All five refusals share one
    // list, so a single stray primitive fails the last check.
    EXPECT_EQ(AppendTopScreenGearViewModelLegendPresentation(Gear(200.0f), 0, 45, kAtlas, none), 0u);
    EXPECT_EQ(AppendTopScreenGearViewModelLegendPresentation(invalid, 20, 45, kAtlas, none), 0u);
    EXPECT_EQ(AppendTopScreenGearViewModelLegendPresentation(Gear(nan), 20, 45, kAtlas, none), 0u);
    EXPECT_EQ(AppendTopScreenGearViewModelLegendPresentation(Gear(200.0f, nan), 20, 45, kAtlas, none), 0u);
    EXPECT_EQ(AppendTopScreenGearViewModelLegendPresentation(Gear(200.0f), 20, 45, UiTextureIdentity{}, none), 0u);
    EXPECT_TRUE(none.empty());
}

// The text part of a controls line: primitives of layer 36.
std::vector<const UiPrimitive*> Text(const std::vector<UiPrimitive>& list) {
    // The pointers refer into the caller's list and become invalid once it is cleared or grows.
    std::vector<const UiPrimitive*> text;
    for (const UiPrimitive& p : list) {
        if (p.layer == 36) text.push_back(&p);
    }
    return text;
}

TEST(TopScreenItemsLegendPresentation, TheControlsLineSitsOnItsPanelAndShrinksTo360) {
    // Of the 39 characters 24 produce a primitive; the other 15 do not.
    EXPECT_EQ(kTopScreenViewModelControlsText.size(), 39u);
    std::vector<UiPrimitive> list;
    const std::size_t count = AppendTopScreenViewModelControlsPresentation(kAtlas, list);
    ASSERT_EQ(count, list.size());
    // Nine panel pieces, four button glyphs and the 20 letters of "Zoom In", "Zoom Out", "Pan" and "Back".
    EXPECT_EQ(count, 9u + 4u + 20u);
    const float width = TopScreenLegendWidth(kTopScreenViewModelControlsText, 0.75f);
    const std::vector<const UiPrimitive*> text = Text(list);
    ASSERT_EQ(text.size(), 24u);
    EXPECT_FLOAT_EQ(text.front()->destination.x, 200.0f - width / 2.0f + 1.0f) << "the X glyph opens the line";
    EXPECT_FLOAT_EQ(text.front()->uv.x, 116.0f / 512.0f);
    // The panel: 32 wider than the text, centred on 200 of the screen, from y 210 to 234.
    EXPECT_FLOAT_EQ(list[0].destination.x, 200.0f - (width + 32.0f) / 2.0f);
    EXPECT_FLOAT_EQ(list[0].destination.y, 210.0f);
    EXPECT_FLOAT_EQ(list[8].destination.x + list[8].destination.width, 200.0f + (width + 32.0f) / 2.0f);
    EXPECT_FLOAT_EQ(list[8].destination.y + list[8].destination.height, 234.0f);
    EXPECT_EQ(list[4].source_quad, 4u);
    EXPECT_EQ(list[4].role, 13);
    EXPECT_EQ(list[4].owner_address, 0x005E9C3Cu);
    EXPECT_EQ(list[4].layer, 31u);

    // A line too wide for 360 is shrunk onto one line of (about) 360, its panel following.
    std::string longer;
    for (int i = 0; i < 4; ++i)
        longer += kTopScreenViewModelControlsText;
    // Ends the use of the pointers in text, and makes index 0 the first panel piece again.
    list.clear();
    AppendTopScreenControlsLinePresentation(longer, kAtlas, list);
    const std::vector<const UiPrimitive*> shrunk = Text(list);
    ASSERT_EQ(shrunk.size(), 4u * 24u);
    // The scale comes from the full width W, but the 16 gaps of 2 do not shrink, so the line ends
    // at 360 + 32 × (1 − 360 / W). A W of 800, for example, would give 377.6.
    const float scale = 0.75f * 360.0f / TopScreenLegendWidth(longer, 0.75f);
    const float drawn = TopScreenLegendWidth(longer, scale);
    EXPECT_LT(drawn, TopScreenLegendWidth(longer, 0.75f) / 2.0f);
    EXPECT_LE(drawn, 360.0f + 16.0f * 2.0f) << "only the 16 buttons' fixed gaps stay unscaled";
    EXPECT_FLOAT_EQ(shrunk.front()->destination.x, 200.0f - drawn / 2.0f + 1.0f);
    EXPECT_FLOAT_EQ(shrunk.back()->destination.height, scale * 0.422836f * 25.0f) << "the k of the last Back";
    // Letters and glyphs differ a little in y by their own offsets, which the tolerance of 6
    // allows for.
    for (const UiPrimitive* p : shrunk) {
        EXPECT_NEAR(p->destination.y, shrunk[1]->destination.y, 6.0f) << "never wrapped";
    }
    EXPECT_FLOAT_EQ(list[0].destination.x, 200.0f - (drawn + 32.0f) / 2.0f);
    EXPECT_EQ(AppendTopScreenViewModelControlsPresentation(UiTextureIdentity{}, list), 0u);
}

}  // namespace
