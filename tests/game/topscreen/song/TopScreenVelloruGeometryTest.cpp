// The instrument page's geometry over synthetic page memory: the slot, the panels with their adjustments,
// notes and song box for known and unknown songs, the markers, the presentation and the song message.

#include <array>
#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "game/topscreen/song/TopScreenVelloruBrowser.h"
#include "game/topscreen/song/TopScreenVelloruGeometry.h"
#include "game/topscreen/song/TopScreenVelloruNavigation.h"
#include "tests/game/topscreen/song/SongPageImage.h"

namespace {

using namespace WexorNativeGame;
using WexorTestSupport::SongPageImage;

// Sets the selection alone, so the browser keeps its default state otherwise: not hidden, with no
// direction held. Callers pass -2 for no selection.
TopScreenVelloruBrowser Selecting(std::int32_t song) {
    TopScreenVelloruBrowser browser;
    browser.selected = song;
    return browser;
}

// Expects the read itself to succeed, which is not the same as finding a page: an inactive page
// also returns true, with valid left false. Tests of failing reads therefore call the reader
// directly.
TopScreenVelloruGeometry Read(SongPageImage& page, const TopScreenVelloruBrowser& browser) {
    TopScreenVelloruGeometry geometry;
    std::string error;
    EXPECT_TRUE(ReadTopScreenVelloruGeometry(page.image.Memory(), browser, &geometry, &error)) << error;
    return geometry;
}

// The cursor slot is column + 4 * row, so column 1, row 1 is song 5 and column 2, row 1 is song 6.
// A cursor off the grid gives song 11, even for column 4, row 0, where the sum would be a
// plausible 4. Page 12 counts as browsing only with a selection, while page 4 browses with the
// cursor and ignores the selection: there a selected 7 still gives song 3.
TEST(TopScreenVelloruGeometry, TheSongIsTheSelectionOnTheListElseTheCursorSlot) {
    const struct {
        std::uint32_t page;
        std::int32_t selected;
        std::uint32_t column, row;
        bool browsing;
        std::uint32_t song;
    } cases[] = {
        {12, 5, 0, 0, true, 5},    {12, -2, 1, 1, false, 5}, {4, -2, 2, 1, true, 6},
        {4, 7, 3, 0, true, 3},     {4, -2, 0, 3, true, 11},  // row 3 is off the grid
        {12, -2, 4, 0, false, 11},                           // so is column 4
    };
    for (const auto& test : cases) {
        SongPageImage page(test.page);
        page.Cursor(test.column, test.row);
        const TopScreenVelloruGeometry geometry = Read(page, Selecting(test.selected));
        EXPECT_TRUE(geometry.valid);
        EXPECT_EQ(geometry.browsing, test.browsing) << test.page << " " << test.selected;
        EXPECT_EQ(geometry.song, test.song) << test.page << " " << test.selected;
    }
}

// Each panel moves 40 to the right. Panels 0 to 2 move down by 169 and lose one row at the top of
// their texture: panel 0 goes from y 20 to 189, height 40 to 39, v 60 to 61 and dv 80 to 79.
// Panels 3 to 5 move up by 182, so panel 3 goes from 23 to -159. Panel 3 also has du cut from 73
// to 72, and panel 5 starts one texel earlier and is one wider, u 55 to 54 and du 75 to 76.
TEST(TopScreenVelloruGeometry, ThePanelsMoveOntoTheSongViewWithTheirSeamsTrimmed) {
    SongPageImage page;
    const TopScreenVelloruGeometry geometry = Read(page, Selecting(0));
    // x, y, w, h, u, v, du, dv per panel; the page writes 10 + k, 20 + k, ..., 80 + k for panel k.
    const std::array<std::array<float, 8>, 6> expected = {{
        {50, 189, 30, 39, 50, 61, 70, 79},
        {51, 190, 31, 40, 51, 62, 71, 80},
        {52, 191, 32, 41, 52, 63, 72, 81},
        {53, -159, 33, 43, 53, 63, 72, 83},
        {54, -158, 34, 44, 54, 64, 74, 84},
        {55, -157, 35, 45, 54, 65, 76, 85},
    }};
    for (std::size_t k = 0; k < expected.size(); ++k) {
        const TopScreenVelloruQuad& q = geometry.quads[k];
        // Exact comparison works because all of these values are small whole numbers, which a
        // float holds without rounding.
        EXPECT_EQ((std::array<float, 8>{q.x, q.y, q.w, q.h, q.u, q.v, q.du, q.dv}), expected[k]) << k;
        EXPECT_TRUE(q.visible) << k;
        EXPECT_FLOAT_EQ(q.a, 0.68f) << k;
    }
    EXPECT_FLOAT_EQ(Read(page, Selecting(-2)).quads[0].a, 0.3f) << "dimmed while not browsing";

    // Panel 4 is element 36 in the game's arrays, which hold eight bytes per element, and the
    // height is the second float of its pair.
    page.image.WriteFloat(0x005097AC + 8 * 36 + 4, 0.0f);  // panel 4 has no height
    EXPECT_FALSE(Read(page, Selecting(0)).quads[4].visible);
}

// Quads 6 to 13 are the eight note places, 24 apart from x 122. A type t takes its atlas u from
// 100 + 16 * t and its y offset from -2 * t, so type 2 lands at u 132 and y 168 - 4 = 164. Type 7
// lies beyond the five-entry tables and is clamped to 4, giving u 164 and y 160.
TEST(TopScreenVelloruGeometry, AKnownSongShowsItsNotesAndAnUnknownOneTheSongBox) {
    SongPageImage page;
    page.Know(1u << 2);
    const TopScreenVelloruGeometry known = Read(page, Selecting(2));
    ASSERT_TRUE(known.known);
    EXPECT_FALSE(known.songBoxVisible);
    // Types 0, 2 and 7 (shown as the last type, 4): y offsets 0, -4, -8 and atlas u 100, 132, 164.
    const std::array<std::array<float, 4>, 3> notes = {{{122, 168, 100, 16}, {146, 164, 132, 16}, {170, 160, 164, 16}}};
    for (std::size_t i = 0; i < notes.size(); ++i) {
        const TopScreenVelloruQuad& q = known.quads[6 + i];
        EXPECT_TRUE(q.visible) << i;
        EXPECT_EQ((std::array<float, 4>{q.x, q.y, q.u, q.w}), notes[i]) << i;
        EXPECT_EQ((std::array<float, 4>{q.h, q.v, q.du, q.dv}), (std::array<float, 4>{16, 160, 16, 16})) << i;
        EXPECT_FLOAT_EQ(q.a, 0.85f);
    }
    // The song has three notes, so the other five places must be both invisible and zero in width.
    for (std::size_t i = 3; i < 8; ++i) {
        EXPECT_FALSE(known.quads[6 + i].visible) << i;
        EXPECT_EQ(known.quads[6 + i].w, 0.0f) << i;
    }

    // Only bit 2 was set above, so song 3 is unknown on the same page: its notes disappear and the
    // song box takes their place.
    const TopScreenVelloruGeometry unknown = Read(page, Selecting(3));
    EXPECT_FALSE(unknown.known);
    EXPECT_TRUE(unknown.songBoxVisible);
    for (std::size_t i = 0; i < 8; ++i) {
        EXPECT_FALSE(unknown.quads[6 + i].visible) << i;
    }
    EXPECT_EQ(unknown.songBoxDestination, (std::array<float, 4>{173, 26, 54, 24}));
    EXPECT_EQ(unknown.songBoxTexture, (std::array<float, 4>{406, 484, 54, 24}));
    EXPECT_FLOAT_EQ(unknown.songBoxColor[0], 240.0f / 255.0f);  // song 3 is (240, 140, 40)
    EXPECT_FLOAT_EQ(unknown.songBoxColor[1], 140.0f / 255.0f);
    EXPECT_FLOAT_EQ(unknown.songBoxColor[2], 40.0f / 255.0f);
    EXPECT_FLOAT_EQ(unknown.songBoxColor[3], 0.85f);

    EXPECT_FALSE(Read(page, Selecting(-2)).songBoxVisible) << "no song box while not browsing";
}

// The markers are quads 14 (right) and 15 (left), tinted with the selected song's colour. Their
// texture is 23 wide while the quad is 24 wide, so w and du are checked separately.
TEST(TopScreenVelloruGeometry, MarkersShowOnlyWhileBrowsing) {
    SongPageImage page;
    const TopScreenVelloruGeometry browsing = Read(page, Selecting(11));
    const TopScreenVelloruQuad& right = browsing.quads[14];
    const TopScreenVelloruQuad& left = browsing.quads[15];
    EXPECT_TRUE(right.visible && left.visible);
    EXPECT_EQ((std::array<float, 4>{right.x, right.y, left.x, left.y}), (std::array<float, 4>{308, 24, 68, 24}));
    EXPECT_EQ((std::array<float, 6>{right.w, right.h, right.u, right.v, right.du, right.dv}),
              (std::array<float, 6>{24, 28, 112, 160, 23, 28}));
    EXPECT_FLOAT_EQ(right.r, 240.0f / 255.0f);  // song 11 is (240, 225, 70)
    EXPECT_FLOAT_EQ(right.b, 70.0f / 255.0f);
    EXPECT_FLOAT_EQ(right.a, 0.68f);

    const TopScreenVelloruGeometry idle = Read(page, Selecting(-2));
    EXPECT_FALSE(idle.quads[14].visible || idle.quads[15].visible);
    EXPECT_EQ(idle.quads[14].w, 0.0f);
}

// Two outcomes are kept apart. A hidden browser or a busy page is a successful read without
// geometry, whereas memory that cannot be used returns false with a message and also clears valid.
TEST(TopScreenVelloruGeometry, AnInactivePageOrAHiddenBrowserGivesNoGeometryAndBadTablesFail) {
    {
        SongPageImage page;
        TopScreenVelloruBrowser hidden = Selecting(1);
        hidden.hidden = true;
        EXPECT_FALSE(Read(page, hidden).valid);
        page.image.Write32(0x0050941C, 1);  // the page is busy
        EXPECT_FALSE(Read(page, Selecting(1)).valid);
    }
    // Each change damages something the read of song 1 depends on: the infinity is panel 3's u
    // (element 35), the NaN is panel 0's y, and the bad song id and note list belong to slot 1.
    const struct {
        const char* what;
        void (*change)(SongPageImage&);
        const char* message;
    } cases[] = {
        {"infinite panel", [](SongPageImage& p) { p.image.WriteFloat(0x00509E6C + 8 * 35, INFINITY); },
         "cannot read native PauseVelloru quad arrays"},
        {"NaN panel", [](SongPageImage& p) { p.image.WriteFloat(0x0050944C + 4, NAN); },
         "cannot read native PauseVelloru quad arrays"},
        {"song id out of range", [](SongPageImage& p) { p.image.Write32(0x0050A3B0 + 4 * 1, 1072369035); },
         "cannot read native velloru song tables"},
        {"unmapped note list",
         [](SongPageImage& p) {
             // Every song is made known so that song 1's notes are wanted and its unmapped list is
             // actually followed; an unknown song shows no notes.
             p.Know(~0u);
             p.image.WriteCodeWord(0x004D541C + 4 * 1, 0x70000000);
         },
         "cannot read native velloru note type"},
        {"unreadable context", [](SongPageImage& p) { p.image.Write32(0x005043E0, 0x70000000); },
         "cannot read native velloru owner state"},
    };
    for (const auto& test : cases) {
        // A fresh page for each case keeps one case's damage from deciding the next one's message.
        SongPageImage page;
        test.change(page);
        TopScreenVelloruGeometry geometry;
        // Set beforehand, so the final check proves that a failed read clears the flag and not
        // merely that it was never set.
        geometry.valid = true;
        std::string error;
        EXPECT_FALSE(ReadTopScreenVelloruGeometry(page.image.Memory(), Selecting(1), &geometry, &error)) << test.what;
        EXPECT_EQ(error, test.message) << test.what;
        EXPECT_FALSE(geometry.valid) << test.what;
    }
    SongPageImage page;
    std::string error;
    EXPECT_FALSE(ReadTopScreenVelloruGeometry(page.image.Memory(), Selecting(1), nullptr, &error));
    EXPECT_EQ(error, "TopScreen velloru geometry output is null");
}

TEST(TopScreenVelloruGeometry, ThePresentationNormalisesUvsOverThePageAndSongBoxTextures) {
    SongPageImage page;
    const TopScreenVelloruGeometry geometry = Read(page, Selecting(3));  // unknown: the song box shows
    const wexor::ui::UiTextureIdentity art{0, 0, "wexor/topscreen/3.0/ui_atlas"};
    const wexor::ui::UiTextureIdentity box{0, 0, "wexor/native/pause_shared/song_box"};
    // The vector starts with one element to show that the call appends: the panels begin at index
    // 1, and the total is 1 + 9 = 10.
    std::vector<wexor::ui::UiPrimitive> primitives(1);
    // Six panels and two markers on the page texture, then the song box.
    ASSERT_EQ(AppendTopScreenVelloruPresentation(geometry, art, primitives, box), 9u);
    ASSERT_EQ(primitives.size(), 10u);
    // The page texture's coordinates are divided by 512 across and 256 down, so panel 0's u of 50
    // becomes 50/512 and its trimmed v of 61 becomes 61/256.
    const wexor::ui::UiPrimitive& panel = primitives[1];
    EXPECT_EQ(panel.subsystem, wexor::ui::UiSubsystem::TouchControls);
    EXPECT_EQ(panel.role, 22u);
    EXPECT_EQ(panel.owner_address, 0x005D2078u);
    EXPECT_EQ(panel.source_quad, 0u);
    EXPECT_EQ(panel.texture.key, art.key);
    EXPECT_EQ(panel.layer, 20u);
    EXPECT_FLOAT_EQ(panel.uv.x, 50.0f / 512.0f);
    EXPECT_FLOAT_EQ(panel.uv.y, 61.0f / 256.0f);
    EXPECT_FLOAT_EQ(panel.uv.width, 70.0f / 512.0f);
    EXPECT_FLOAT_EQ(panel.uv.height, 79.0f / 256.0f);
    // The source quad keeps its number in the geometry. Panels 0 to 5 fill indices 1 to 6, the
    // eight invisible note quads are skipped, and index 7 is therefore quad 14, the right marker.
    EXPECT_EQ(primitives[7].source_quad, 14u);
    // The song box is numbered 16, just after the last geometry quad, and lies one layer above the
    // panels.
    const wexor::ui::UiPrimitive& songBox = primitives[9];
    EXPECT_EQ(songBox.source_quad, 16u);
    EXPECT_EQ(songBox.texture.key, box.key);
    EXPECT_EQ(songBox.layer, 21u);
    EXPECT_FLOAT_EQ(songBox.uv.y, 484.0f / 512.0f) << "the song box's texture is square";
    EXPECT_FLOAT_EQ(songBox.uv.height, 24.0f / 512.0f);
    EXPECT_FLOAT_EQ(songBox.color.a, 0.85f);

    // An empty identity drops what would be drawn with it: without the box texture the six panels
    // and two markers remain, and without the page texture nothing is added, not even the box.
    // Only the returned counts matter here, as the vector still holds the earlier primitives.
    EXPECT_EQ(AppendTopScreenVelloruPresentation(geometry, art, primitives, {}), 8u) << "no song box texture";
    EXPECT_EQ(AppendTopScreenVelloruPresentation(geometry, {}, primitives, box), 0u) << "no page texture";
}

// The message id is the song's table word plus 2477. The page writes 100 * N for slot N, so song 4
// gives 400 + 2477 = 2877.
TEST(TopScreenVelloruGeometry, TheSongMessageNeedsAKnownSongBeingBrowsed) {
    SongPageImage page;
    page.Know(1u << 4);
    std::uint32_t message = 7;
    std::string error;
    ASSERT_TRUE(ReadTopScreenVelloruSongMessage(page.image.Memory(), Read(page, Selecting(4)), &message, &error));
    EXPECT_EQ(message, 400u + 2477u);
    for (const std::int32_t selected : {5, -2}) {  // unknown; not browsing
        // The 7 is put back before each read, so the 0 below must have been written by the call.
        // Having no message to show is a success, not an error.
        message = 7;
        ASSERT_TRUE(
            ReadTopScreenVelloruSongMessage(page.image.Memory(), Read(page, Selecting(selected)), &message, &error));
        EXPECT_EQ(message, 0u) << selected;
    }
    // 0xFFFFF653 + 2477 is exactly 2 to the power 32, the smallest sum that no longer fits. It has
    // to be refused, because wrapping would give 0, the value that means no message.
    page.image.WriteCodeWord(0x004D5480 + 4 * 4, 0xFFFFF653);  // the id would pass 32 bits
    EXPECT_FALSE(ReadTopScreenVelloruSongMessage(page.image.Memory(), Read(page, Selecting(4)), &message, &error));
    EXPECT_EQ(error, "cannot read native velloru message table");
    EXPECT_FALSE(ReadTopScreenVelloruSongMessage(page.image.Memory(), Read(page, Selecting(4)), nullptr, &error));
}

// The arrow on the stepped side drops by 2, from y 191 to 193, and brightens from 0.6 to 1.0.
// Direction 0 leaves both at rest.
TEST(TopScreenVelloruNavigation, TheSteppedArrowIsLitAndLowered) {
    const struct {
        std::int8_t direction;
        float leftY, rightY, leftC, rightC;
    } cases[] = {{-1, 193, 191, 1.0f, 0.6f}, {0, 191, 191, 0.6f, 0.6f}, {1, 191, 193, 0.6f, 1.0f}};
    for (const auto& test : cases) {
        const TopScreenVelloruNavigationGeometry arrows = BuildTopScreenVelloruNavigationGeometry(test.direction);
        EXPECT_EQ(arrows.arrows[0].y, test.leftY);
        EXPECT_EQ(arrows.arrows[1].y, test.rightY);
        EXPECT_FLOAT_EQ(arrows.arrows[0].r, test.leftC);
        EXPECT_FLOAT_EQ(arrows.arrows[1].g, test.rightC);
    }
    const TopScreenVelloruNavigationGeometry arrows = BuildTopScreenVelloruNavigationGeometry(-1);
    std::vector<wexor::ui::UiPrimitive> primitives;
    ASSERT_EQ(AppendTopScreenVelloruNavigationPresentation(arrows, {0, 0, "wexor/topscreen/3.0/ui_atlas"}, primitives),
              2u);
    const wexor::ui::UiPrimitive& left = primitives[0];
    EXPECT_EQ(left.owner_address, 0x005CBC54u);
    EXPECT_EQ(left.layer, 21u);
    EXPECT_EQ(left.destination.x, 37.0f);
    EXPECT_FLOAT_EQ(left.uv.x, 74.0f / 512.0f);
    // A negative width mirrors the image: the left arrow starts at texel 74 and samples back to 74
    // - 26 = 48.
    EXPECT_FLOAT_EQ(left.uv.width, -26.0f / 512.0f) << "the left arrow mirrors the right one";
    EXPECT_FLOAT_EQ(left.uv.y, 124.0f / 256.0f);
    EXPECT_FLOAT_EQ(left.color.a, 0.8f);
    EXPECT_EQ(primitives[1].source_quad, 1u);
    EXPECT_EQ(primitives[1].destination.x, 337.0f);
    EXPECT_EQ(AppendTopScreenVelloruNavigationPresentation(arrows, {}, primitives), 0u);
}

}  // namespace
