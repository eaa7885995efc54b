// The pause touch-button copies read from the game's touch-button renderer: the ten entries and their
// moves, the page buttons hidden by the touch-button word and parked under the latch, the key button's
// dungeon gate, the bottom-centre pieces' role and uv, the stats, and every failure with its record.
#include "game/topscreen/hud/TopScreenNativeTouchCopies.h"

#include <cstdint>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "game/topscreen/config/TopScreenUiConfig.h"
#include "tests/game/support/GuestImageBuilder.h"

namespace {

using namespace WexorNativeGame;
using wexor::ui::UiPrimitive;
using wexor::ui::UiTextureIdentity;
using WexorTestSupport::GuestImageBuilder;

const UiTextureIdentity kTexture{0, 0, "slot 2"};
// Not zero but backed by no memory, so reads through it fail where a null pointer would be caught
// earlier.
constexpr std::uint32_t kUnmapped = 0x20000000;

// 92 quads, quad q a 16 × 16 square at (q, 100 + q) with uv (0.1, 0.9)-(0.2, 0.8) and alpha 0.75.
std::uint32_t BuildTouchRenderer(GuestImageBuilder& image) {
    // Each quad's position carries its own index, so an expected value names its source: quad 34
    // starts at (34, 134) and quad 88 at (88, 188). Unlike the item renderer, this one has no
    // owner in between, and 0x0050AF38 points straight to it.
    std::vector<GuestImageBuilder::RendererQuad> quads(92);
    for (std::size_t q = 0; q < quads.size(); ++q) {
        quads[q].vertices = GuestImageBuilder::RectQuad(static_cast<float>(q), 100.0f + static_cast<float>(q), 16, 16);
        quads[q].uvs = {0.1f, 0.9f, 0.2f, 0.9f, 0.1f, 0.8f, 0.2f, 0.8f};
        quads[q].color = {1, 1, 1, 0.75f};
    }
    const std::uint32_t renderer = image.BuildQuadRenderer(quads);
    image.Write32(0x0050AF38, renderer);
    return renderer;
}

// A play scene in dungeon 5 whose key byte is `keys`.
void BuildDungeon(GuestImageBuilder& image, std::uint8_t keys) {
    // The key button's gate reads all four of these: a scene in state 3 with substate 2, the
    // dungeon number at scene + 0x104, the 16-bit word at 0x00588EEA and the key byte. The failure
    // table's "key index" case unmaps the page of that 16-bit word.
    const auto scene = image.BuildSceneRecord(3, 2);
    image.Write32(scene.scene + 0x104, 5);
    image.Write16(0x00588EEA, 1);
    image.Write8(0x00587A2D, keys);
}

// Finds a copy by its source quad, so the tests do not depend on the order of the list. The
// pointer leads into the vector and is valid only until the list is cleared or appended to. The
// result is null when the quad was not copied.
const UiPrimitive* Quad(const std::vector<UiPrimitive>& list, std::uint32_t quad) {
    for (const UiPrimitive& p : list) {
        if (p.source_quad == quad) return &p;
    }
    return nullptr;
}

// The ten entries are the page buttons 34 and 35, quad 26, the key button 27 and the six
// bottom-centre pieces. They are moved without scaling, so each position check is the source
// corner plus a fixed shift.
TEST(TopScreenNativeTouchCopies, TheTenEntriesMoveToTheirTargets) {
    GuestImageBuilder image;
    const std::uint32_t renderer = BuildTouchRenderer(image);
    BuildDungeon(image, 0);
    std::vector<UiPrimitive> list;
    TopScreenNativeTouchCopyStats stats;
    std::string error;
    // A null config selects the default layout. The Restoration layout is checked further down.
    ASSERT_TRUE(AppendTopScreenNativeTouchCopies(image.Memory(), kTexture, list, &stats, &error, nullptr, false))
        << error;
    ASSERT_EQ(list.size(), 10u);
    const UiPrimitive* page = Quad(list, 34);
    // The shift takes the point (278, 149) to (229, 11), so quad 34 lands at (-15, -4). The source
    // positions are made up for the test, which is why the result may be negative.
    EXPECT_FLOAT_EQ(page->destination.x, 34.0f + 229.0f - 278.0f);
    EXPECT_FLOAT_EQ(page->destination.y, 134.0f + 11.0f - 149.0f);
    EXPECT_FLOAT_EQ(page->destination.width, 16.0f);
    EXPECT_EQ(page->role, 22);
    EXPECT_EQ(page->owner_address, 0x005D4A8Cu);
    EXPECT_EQ(page->descriptor_address, renderer);
    EXPECT_EQ(page->layer, 13u);
    // The v axis is turned round: the upper v of 0.9 becomes 0.1 and the lower v of 0.8 becomes
    // 0.2. The height is a difference of rounded floats, hence the tolerance.
    EXPECT_FLOAT_EQ(page->uv.y, 0.1f);
    EXPECT_NEAR(page->uv.height, 0.1f, 1e-6f);
    EXPECT_FLOAT_EQ(page->color.a, 0.75f);
    EXPECT_FLOAT_EQ(Quad(list, 26)->destination.x, 26.0f + 2.0f);
    EXPECT_FLOAT_EQ(Quad(list, 26)->destination.y, 126.0f + 105.0f);
    EXPECT_FLOAT_EQ(Quad(list, 27)->destination.y, 127.0f + 45.0f);
    EXPECT_TRUE(Quad(list, 27)->visible);  // 0 keys in a dungeon

    const UiPrimitive* piece = Quad(list, 88);
    // The bottom-centre pieces carry role 23, where the page buttons carry 22.
    EXPECT_EQ(piece->role, 23);
    EXPECT_FLOAT_EQ(piece->destination.x, 88.0f + 40.0f);
    EXPECT_FLOAT_EQ(piece->destination.y, 188.0f + 202.0f);
    EXPECT_FLOAT_EQ(piece->uv.y, 0.1f);
    // The lower v of 0.8 is raised by 1/256 to about 0.8039, which turns into 0.1961. Less the top
    // of 0.1, that leaves a height of about 0.0961.
    EXPECT_NEAR(piece->uv.height, 0.1f - 1.0f / 256.0f, 1e-6f);  // the lower vertices one texel down

    // With a dungeon and 0 keys nothing is hidden, so entries, copied and visible agree. The
    // hidden and parked cases below make visible fall while copied stays at 10.
    EXPECT_EQ(stats.entries, 10u);
    EXPECT_EQ(stats.copied, 10u);
    EXPECT_EQ(stats.visible, 10u);
    EXPECT_EQ(stats.bottom_centre_seen, 6u);
    EXPECT_EQ(stats.bottom_centre_visible, 6u);

    TopScreenUiConfig config;
    // The layout changes the page buttons' target: (278, 149) now goes to (339, 55), which puts
    // quad 35 at (96, 41).
    config.hud_layout = TopScreenHudLayout::Restoration;
    list.clear();
    ASSERT_TRUE(AppendTopScreenNativeTouchCopies(image.Memory(), kTexture, list, nullptr, &error, &config, false));
    EXPECT_FLOAT_EQ(Quad(list, 35)->destination.x, 35.0f + 339.0f - 278.0f);
    EXPECT_FLOAT_EQ(Quad(list, 35)->destination.y, 135.0f + 55.0f - 149.0f);
}

// No dungeon is built in this test, so the key button is hidden throughout and at most nine of the
// ten copies are visible.
TEST(TopScreenNativeTouchCopies, PageButtonsHiddenByTheTouchButtonAndParkedUnderTheLatch) {
    struct Case {
        std::uint32_t touchButton;
        bool shown;
    };
    // The values sit on both sides of each change: 6 shows and 7 hides, 9 hides and 10 shows, 11
    // shows and 12 hides. 23 checks a value well above the last change.
    for (const Case c : {Case{0, true}, Case{6, true}, Case{7, false}, Case{9, false}, Case{10, true}, Case{11, true},
                         Case{12, false}, Case{23, false}}) {
        GuestImageBuilder image;
        BuildTouchRenderer(image);
        image.Write32(0x0050AF68, c.touchButton);
        std::vector<UiPrimitive> list;
        TopScreenNativeTouchCopyStats stats;
        ASSERT_TRUE(AppendTopScreenNativeTouchCopies(image.Memory(), kTexture, list, &stats, nullptr, nullptr, false));
        EXPECT_EQ(Quad(list, 34)->visible, c.shown) << c.touchButton;
        // A hidden button stays in the list with its alpha set to 0 as well as its visible flag
        // cleared, so both have to be kept in step. Two hidden page buttons and the key button
        // leave 10 - 3 = 7 visible.
        EXPECT_EQ(Quad(list, 35)->color.a, c.shown ? 0.75f : 0.0f) << c.touchButton;
        EXPECT_TRUE(Quad(list, 26)->visible) << c.touchButton;
        // Outside a dungeon the key button is hidden.
        EXPECT_EQ(stats.visible, c.shown ? 9u : 7u) << c.touchButton;
    }
    GuestImageBuilder image;
    BuildTouchRenderer(image);
    std::vector<UiPrimitive> list;
    TopScreenNativeTouchCopyStats stats;
    // The last argument is the latch. The touch-button word is not set here, so the latch alone
    // hides the page buttons.
    ASSERT_TRUE(AppendTopScreenNativeTouchCopies(image.Memory(), kTexture, list, &stats, nullptr, nullptr, true));
    for (const std::uint32_t quad : {34u, 35u}) {
        EXPECT_FALSE(Quad(list, quad)->visible);
        // A parked page button is moved to (500, 300) and shrunk to nothing, whereas a parked item
        // icon keeps its size.
        EXPECT_EQ(Quad(list, quad)->destination.x, 500.0f);
        EXPECT_EQ(Quad(list, quad)->destination.y, 300.0f);
        EXPECT_EQ(Quad(list, quad)->destination.width, 0.0f);
    }
    // Parked quads still count as copied. Only visible drops, by the two page buttons and by the
    // key button, which has no dungeon.
    EXPECT_EQ(stats.copied, 10u);
    EXPECT_EQ(stats.visible, 7u);
}

TEST(TopScreenNativeTouchCopies, KeyButtonNeedsADungeonWithANonNegativeKeyByte) {
    GuestImageBuilder image;
    BuildTouchRenderer(image);
    // The key byte is read as signed: 0xFF is -1 and hides the button, while 0 and 3 show it.
    // Reading it as unsigned would turn 0xFF into 255 keys.
    BuildDungeon(image, 0xFF);
    std::vector<UiPrimitive> list;
    ASSERT_TRUE(AppendTopScreenNativeTouchCopies(image.Memory(), kTexture, list, nullptr, nullptr, nullptr, false));
    EXPECT_FALSE(Quad(list, 27)->visible);
    EXPECT_EQ(Quad(list, 27)->color.a, 0.0f);
    image.Write8(0x00587A2D, 3);
    list.clear();
    ASSERT_TRUE(AppendTopScreenNativeTouchCopies(image.Memory(), kTexture, list, nullptr, nullptr, nullptr, false));
    EXPECT_TRUE(Quad(list, 27)->visible);
}

TEST(TopScreenNativeTouchCopies, FailureTable) {
    struct Case {
        const char* name;
        // Pages left out when the image is constructed, for words at fixed addresses. Records
        // reached through a pointer are broken by breakIt instead.
        std::vector<std::uint32_t> unmappedPages;
        void (*breakIt)(GuestImageBuilder&);
        const char* message;
        std::size_t kept;
    };
    const auto none = [](GuestImageBuilder&) {};
    // The rows follow the order of the reads: the visibility words, the scene, the key index, then
    // the renderer, its streams and its quads. In the last row the colours take 64 bytes per quad,
    // so 36 × 64 bytes before the heap's end cover quads 0 to 35, while quad 86 would start 5504
    // bytes in.
    const Case cases[] = {
        {"touch-button word", {0x0050A000}, none, "cannot read native TopScreen touch-copy visibility state", 0},
        {"scene record word", {0x00504000}, none, "cannot read native TopScreen touch-copy visibility state", 0},
        {"scene bytes",
         {},
         [](GuestImageBuilder& i) { i.Write32(0x005043E0, kUnmapped); },
         "cannot read native TopScreen touch-copy scene",
         0},
        {"key index",
         {0x00588000},
         [](GuestImageBuilder& i) { i.Write32(i.BuildSceneRecord(3, 2).scene + 0x104, 5); },
         "cannot read native TopScreen touch-copy save flag",
         0},
        {"no renderer",
         {},
         [](GuestImageBuilder& i) { i.Write32(0x0050AF38, 0); },
         "native PauseTouchButton renderer is unavailable",
         0},
        {"translation stream missing",
         {},
         [](GuestImageBuilder& i) { i.Write32(i.Read32(0x0050AF38) + 0x1C, 0); },
         "native PauseTouchButton geometry stream is unavailable",
         0},
        {"renderer unmapped",
         {},
         [](GuestImageBuilder& i) { i.Write32(0x0050AF38, kUnmapped); },
         "native PauseTouchButton geometry stream is unavailable",
         0},
        // Colours up to quad 35 readable, of quad 86 past the end of the heap: the four entries before stay.
        {"quad 86 unreadable",
         {},
         [](GuestImageBuilder& i) { i.Write32(i.Read32(0x0050AF38) + 0x18, 0x08400000 - 36 * 64); },
         "cannot read a native PauseTouchButton source quad",
         4},
    };
    for (const Case& c : cases) {
        GuestImageBuilder image({}, c.unmappedPages);
        // The renderer pointer at 0x0050AF38 lies in the page 0x0050A000, so it cannot be written
        // when that page is unmapped. The scene record case fails before a renderer is needed. The
        // key index case unmaps an unrelated page and can still have one.
        if (c.unmappedPages.empty() || c.unmappedPages[0] == 0x00588000) BuildTouchRenderer(image);
        c.breakIt(image);
        std::vector<UiPrimitive> list;
        std::string error;
        EXPECT_FALSE(AppendTopScreenNativeTouchCopies(image.Memory(), kTexture, list, nullptr, &error, nullptr, false))
            << c.name;
        EXPECT_EQ(error, c.message) << c.name;
        EXPECT_EQ(list.size(), c.kept) << c.name;
    }
    GuestImageBuilder image;
    BuildTouchRenderer(image);
    std::vector<UiPrimitive> list;
    std::string error;
    // A default texture identity makes the call return false without any message, unlike the item
    // icon copies, which name the missing texture. A caller cannot count on an error text here.
    EXPECT_FALSE(
        AppendTopScreenNativeTouchCopies(image.Memory(), UiTextureIdentity{}, list, nullptr, &error, nullptr, false));
    EXPECT_TRUE(error.empty());
    EXPECT_TRUE(list.empty());
}

}  // namespace
