// The touch HUD bridge counts as bound only with every address it reads on each placement; the action
// model pointer is read only when the action button is drawn, so the bridge works without it. Which
// anchor layouts the product hook accepts as live. The placement of the game's item and action quads on
// the HUD canvas, and the bridge over a guest image: what it writes back into the game's HUD, what it
// keeps, and the overlay primitives drawn from it.

#include "game/ui/frontend/SolvaneFrontendTouchHud.h"

#include <array>
#include <cmath>
#include <cstring>
#include <limits>
#include <span>
#include <vector>

#include <gtest/gtest.h>

#include "game/ui/frontend/SolvaneFrontendSettings.h"
#include "tests/game/support/GuestImageBuilder.h"
#include "vuri/window/gui/FrontendTouch.h"

namespace {

using SolvaneFrontend::TouchHudBridge;
using Configuration = TouchHudBridge::Configuration;

// Eight non-zero values in the member order of Configuration. The initialisation is positional, so
// a member inserted or moved there shifts the rest without an error.
Configuration AllSet() {
    return {0x100, 0x104, 0x200, 0x300, 0x301, 0x400, 0x500, 0x600};
}

TEST(SolvaneFrontendTouchHud, IsBoundOnlyWithEveryPlacementAddressAndWithoutTheActionModel) {
    // Pointers to members let one loop clear a different address each round. The list leaves out
    // actionModelPointer, which is checked separately below with the other seven still set.
    std::uint32_t Configuration::*const required[] = {
        &Configuration::itemsHookPc, &Configuration::actionHookPc,  &Configuration::itemLayout, &Configuration::flagA,
        &Configuration::flagB,       &Configuration::actionPointer, &Configuration::uvTable,
    };
    TouchHudBridge bridge;
    EXPECT_FALSE(bridge.Bound());
    bridge.configuration = AllSet();
    EXPECT_TRUE(bridge.Bound());
    bridge.configuration.actionModelPointer = 0;
    EXPECT_TRUE(bridge.Bound());
    for (std::size_t i = 0; i < std::size(required); ++i) {
        // Starting again from the full set leaves exactly one address at zero per round, so the
        // failing index names the address that Bound ignored.
        bridge.configuration = AllSet();
        bridge.configuration.*required[i] = 0;
        EXPECT_FALSE(bridge.Bound()) << "address " << i;
    }
}

using SolvaneFrontend::TouchHudAnchors;
using SolvaneFrontend::ValidTouchHudAnchors;

// A valid baseline with anchor 8 present as well. A case replaces one anchor in it, so that anchor
// alone decides the result.
TouchHudAnchors Centred() {
    TouchHudAnchors anchors;
    for (SolvaneFrontend::TouchHudAnchor& anchor : anchors) {
        anchor = {0.5f, 0.5f, true};
    }
    return anchors;
}

TEST(TouchHudAnchors, AnchorsZeroToSevenMustBePresentAndInsideTheCanvas) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float infinity = std::numeric_limits<float>::infinity();
    struct Case {
        const char* name;
        std::size_t index;
        SolvaneFrontend::TouchHudAnchor anchor;
        bool valid;
    };
    // The bounds are inclusive: 0 and 1 pass, while 1.0001 and -0.0001 fail. NaN needs its own
    // case because its comparisons are false, so a test for "below 0 or above 1" would let it
    // through.
    const Case cases[] = {
        {"corners are inside", 3, {0.0f, 1.0f, true}, true}, {"anchor 8 is not examined", 8, {nan, 7.0f, false}, true},
        {"absent", 0, {0.5f, 0.5f, false}, false},           {"x beyond the canvas", 7, {1.0001f, 0.5f, true}, false},
        {"negative y", 1, {0.5f, -0.0001f, true}, false},    {"NaN", 4, {nan, 0.5f, true}, false},
        {"infinite", 5, {0.5f, infinity, true}, false},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        TouchHudAnchors anchors = Centred();
        anchors[test.index] = test.anchor;
        EXPECT_EQ(ValidTouchHudAnchors(anchors), test.valid);
    }
}

// The game's item layout: 33 quads of 4 vertices (x, y, z); quad q's vertex v starts at float q*12 + v*3.
using ItemFloats = std::array<float, 396>;
using ActionFloats = std::array<float, 24>;

// Returns a reference into the caller's floats, so the same helper reads and writes. For quad 5,
// vertex 2 the index is 60 + 6 = 66. The highest index the three helpers reach in an item layout
// is 32 * 12 + 9 + 2 = 395.
float& X(std::span<float> f, std::size_t q, std::size_t v) {
    return f[q * 12 + v * 3];
}
float& Y(std::span<float> f, std::size_t q, std::size_t v) {
    return f[q * 12 + v * 3 + 1];
}
float& Z(std::span<float> f, std::size_t q, std::size_t v) {
    return f[q * 12 + v * 3 + 2];
}

// Quad q as a w x h rectangle with its lower-left corner at (x, y); every z is 7.
void SetRect(std::span<float> f, std::size_t q, float x, float y, float w, float h) {
    // Vertices run lower left, lower right, upper left, upper right. The tests take vertex 1 minus
    // vertex 0 as the width, and the overlay test's corner table depends on this order too.
    const float xs[4] = {x, x + w, x, x + w};
    const float ys[4] = {y, y, y + h, y + h};
    for (std::size_t v = 0; v < 4; ++v) {
        X(f, q, v) = xs[v];
        Y(f, q, v) = ys[v];
        Z(f, q, v) = 7.0f;
    }
}

// The mean of the four vertices is the centre of a rectangle, which is the point a placement puts
// on the anchor. The span is mutable, so the arrays passed in cannot be const.
std::array<float, 2> Mean(std::span<float> f, std::size_t q) {
    return {(X(f, q, 0) + X(f, q, 1) + X(f, q, 2) + X(f, q, 3)) / 4.0f,
            (Y(f, q, 0) + Y(f, q, 1) + Y(f, q, 2) + Y(f, q, 3)) / 4.0f};
}

// Every quad a distinct 10 x 10 rectangle.
ItemFloats GameLayout() {
    ItemFloats f{};
    // Quad q has its centre at (3q + 5, 105 + q), for example (23, 111) for quad 6. The result is
    // the same on each call, so a second call can stand for the untouched layout in a comparison.
    for (std::size_t q = 0; q < 33; ++q) {
        SetRect(f, q, 3.0f * static_cast<float>(q), 100.0f + static_cast<float>(q), 10.0f, 10.0f);
    }
    return f;
}

// Fills anchors 0 to 7 and leaves anchor 8 at its default, which is not present. Tests that use
// manual-jump mode 2 successfully have to set anchor 8 themselves.
TouchHudAnchors Anchors(float x, float y) {
    TouchHudAnchors anchors;
    for (std::size_t k = 0; k < 8; ++k) {
        anchors[k] = {x, y, true};
    }
    return anchors;
}

TEST(PlaceTouchHud, RefusesWithoutChangingTheLayout) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Case {
        const char* name;
        std::size_t floats;
        std::int32_t mode;
        bool anchor8;
        std::size_t invalidAnchor;  // 9: none
        float aspect;
    };
    // Each row breaks one condition and keeps the others valid, so a refusal can be traced to it.
    // With mode 2 only anchor 8 is missing; with 395 floats the last z of quad 32 falls outside
    // the span.
    const Case cases[] = {
        {"manual-jump mode 2 without anchor 8", 396, 2, false, 9, 5.0f / 3.0f},
        {"a span one float short", 395, 0, true, 9, 5.0f / 3.0f},
        {"anchor 0 absent", 396, 0, true, 0, 5.0f / 3.0f},
        {"anchor 7 absent", 396, 1, true, 7, 5.0f / 3.0f},
        {"aspect 0", 396, 0, true, 9, 0.0f},
        {"negative aspect", 396, 0, true, 9, -1.0f},
        {"aspect not a number", 396, 0, true, 9, nan},
        {"infinite aspect", 396, 0, true, 9, std::numeric_limits<float>::infinity()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TouchHudAnchors anchors = Anchors(0.25f, 0.75f);
        anchors[8] = {0.5f, 0.5f, c.anchor8};
        if (c.invalidAnchor < 9) {
            anchors[c.invalidAnchor].present = false;
        }
        ItemFloats layout = GameLayout();
        EXPECT_FALSE(
            SolvaneFrontend::PlaceTouchHud(std::span<float>(layout.data(), c.floats), anchors, c.mode, c.aspect));
        // The comparison covers all 396 floats, so a placement that moved some quads before
        // finding the bad input would fail here. Validation has to finish before the first write.
        EXPECT_EQ(layout, GameLayout());
    }
}

TEST(PlaceTouchHud, MovesTheSevenButtonsOntoTheirAnchorsWithTheirFollowersAndCollapsesQuadsOneToFour) {
    // Aspect 5/3 is the top screen itself: anchor (0.5, 0.5) is its centre (200, 120). Anchor k has its
    // own x so that every button lands somewhere else.
    TouchHudAnchors anchors = Anchors(0.5f, 0.5f);
    // Indexed by anchor number; entry 0 is a filler because the loops start at 1. The order is
    // irregular from anchor 4 on (quads 9, 11, 10, 8), so the quad cannot be computed from the
    // anchor.
    const std::size_t quadOf[8] = {0, 5, 6, 7, 9, 11, 10, 8};
    for (std::size_t k = 1; k <= 7; ++k) {
        anchors[k].x = 0.1f * static_cast<float>(k);
    }
    ItemFloats layout = GameLayout();
    ItemFloats before = layout;
    ASSERT_TRUE(SolvaneFrontend::PlaceTouchHud(layout, anchors, 0, 5.0f / 3.0f));
    for (std::size_t k = 1; k <= 7; ++k) {
        SCOPED_TRACE(k);
        const std::array<float, 2> mean = Mean(layout, quadOf[k]);
        // Anchor 1 at x 0.1 gives 400 * (0.1 - 0.5) + 200 = 40, and anchor 7 at 0.7 gives 280. The
        // y stays at 120 because each anchor's y is 0.5.
        EXPECT_NEAR(mean[0], 400.0f * (0.1f * static_cast<float>(k) - 0.5f) + 200.0f, 1e-3f);
        EXPECT_NEAR(mean[1], 120.0f, 1e-3f);
        EXPECT_NEAR(X(layout, quadOf[k], 1) - X(layout, quadOf[k], 0), 10.0f, 1e-4f) << "the shape is kept";
    }
    // Followers: quad 12 with anchor 6's quad (10), 23 with 5's (11), 28 with 2's (6), 29 with 3's (7).
    const std::pair<std::size_t, std::size_t> followers[] = {{12, 10}, {23, 11}, {28, 6}, {29, 7}};
    for (const auto& [follower, leader] : followers) {
        SCOPED_TRACE(follower);
        // A button moves without changing shape, so the shift of one vertex is the shift of the
        // whole quad. Quad 10 goes from centre (35, 115) to (240, 120), a shift of (205, 5), and
        // quad 12 must take the same shift: its left edge goes from 36 to 241.
        const float dx = X(layout, leader, 0) - X(before, leader, 0);
        const float dy = Y(layout, leader, 0) - Y(before, leader, 0);
        EXPECT_NEAR(X(layout, follower, 3), X(before, follower, 3) + dx, 1e-3f);
        EXPECT_NEAR(Y(layout, follower, 3), Y(before, follower, 3) + dy, 1e-3f);
    }
    // With x and y at zero on the four vertices the quad has no area and draws nothing, though it
    // still occupies its place among the 33.
    for (std::size_t q = 1; q <= 4; ++q) {
        for (std::size_t v = 0; v < 4; ++v) {
            EXPECT_EQ(X(layout, q, v), 0.0f);
            EXPECT_EQ(Y(layout, q, v), 0.0f);
        }
    }
    // Exact equality instead of a tolerance: these quads must not be passed through the placement
    // arithmetic at all, where rounding could alter them.
    for (const std::size_t q : {0, 13, 22, 24, 27, 30, 32}) {
        for (std::size_t v = 0; v < 4; ++v) {
            EXPECT_EQ(X(layout, q, v), X(before, q, v)) << "quad " << q << " is not the HUD's to move";
        }
    }
    // Depth belongs to the game. It has to survive for moved, collapsed and untouched quads alike.
    for (std::size_t q = 0; q < 33; ++q) {
        for (std::size_t v = 0; v < 4; ++v) {
            EXPECT_EQ(Z(layout, q, v), 7.0f);
        }
    }
}

TEST(PlaceTouchHud, ManualJumpModeTwoPlacesAnchorTwosButtonAtAnchorEightOnAWiderCanvas) {
    // Aspect 2: the canvas is 480 x 240, so x = 480 (a - 0.5) + 200.
    TouchHudAnchors anchors = Anchors(0.5f, 0.5f);
    // A decoy: if mode 2 still used anchor 2, quad 6 would land at x = 480 * (0 - 0.5) + 200 =
    // -40.
    anchors[2] = {0.0f, 0.0f, true};
    anchors[8] = {1.0f, 0.25f, true};
    ItemFloats layout = GameLayout();
    ItemFloats before = layout;
    ASSERT_TRUE(SolvaneFrontend::PlaceTouchHud(layout, anchors, 2, 2.0f));
    // Anchor 8 at (1.0, 0.25) gives x = 480 * 0.5 + 200 = 440 and y = 240 * (0.25 - 0.5) + 120 =
    // 60. The extra canvas width lies equally on both sides of the 400-wide top screen, so x may
    // pass 400.
    EXPECT_NEAR(Mean(layout, 6)[0], 440.0f, 1e-3f);
    EXPECT_NEAR(Mean(layout, 6)[1], 60.0f, 1e-3f);
    // The follower keeps to its leader when the leader takes its position from anchor 8: quads 6
    // and 28 both shift by 440 - 23 = 417 in x.
    EXPECT_NEAR(Mean(layout, 28)[0] - Mean(before, 28)[0], Mean(layout, 6)[0] - Mean(before, 6)[0], 1e-3f);
    // Only the button of anchor 2 is redirected by the mode. Quad 5 still follows anchor 1 to the
    // centre.
    EXPECT_NEAR(Mean(layout, 5)[0], 200.0f, 1e-3f);

    // Heightened instead (aspect 1: 400 x 400), under mode 0 anchor 2 itself counts.
    layout = GameLayout();
    // Below 5/3 the width stays 400 and the height grows to 400 / aspect. Anchor 2 at (0, 0)
    // therefore gives x = 400 * -0.5 + 200 = 0 and y = 400 * -0.5 + 120 = -80, below the top
    // screen.
    ASSERT_TRUE(SolvaneFrontend::PlaceTouchHud(layout, anchors, 0, 1.0f));
    EXPECT_NEAR(Mean(layout, 6)[0], 0.0f, 1e-3f);
    EXPECT_NEAR(Mean(layout, 6)[1], -80.0f, 1e-3f);
}

TEST(PlaceTouchAction, KeepsAButtonShapedQuadAndCollapsesAnyOther) {
    const SolvaneFrontend::TouchHudAnchor anchor{0.5f, 0.5f, true};
    ActionFloats action{};
    SetRect(action, 0, 10.0f, 20.0f, 10.0f, 8.0f);  // 10 x 8: not wider than 1.35 x its height
    SetRect(action, 1, 50.0f, 60.0f, 20.0f, 8.0f);  // 20 x 8: the button
    ASSERT_TRUE(SolvaneFrontend::PlaceTouchAction(action, anchor, 5.0f / 3.0f));
    for (std::size_t v = 0; v < 4; ++v) {
        // The rejected quad collapses onto the anchor's point, unlike item quads 1 to 4, which
        // collapse onto the origin. Both ways leave no area to draw, and z is again kept.
        EXPECT_EQ(X(action, 0, v), 200.0f);
        EXPECT_EQ(Y(action, 0, v), 120.0f);
        EXPECT_EQ(Z(action, 0, v), 7.0f);
    }
    EXPECT_NEAR(Mean(action, 1)[0], 200.0f, 1e-4f);
    EXPECT_NEAR(Mean(action, 1)[1], 120.0f, 1e-4f);
    EXPECT_NEAR(X(action, 1, 1) - X(action, 1, 0), 20.0f, 1e-4f);

    // The snapshot is taken after the good placement. The refused calls below must leave these
    // floats exactly as they are.
    const ActionFloats placed = action;
    std::array<float, 25> longer{};
    EXPECT_FALSE(SolvaneFrontend::PlaceTouchAction(longer, anchor, 5.0f / 3.0f)) << "exactly 24 floats";
    EXPECT_FALSE(SolvaneFrontend::PlaceTouchAction(action, {0.5f, 0.5f, false}, 5.0f / 3.0f));
    EXPECT_FALSE(SolvaneFrontend::PlaceTouchAction(action, anchor, 0.0f));
    EXPECT_FALSE(
        SolvaneFrontend::PlaceTouchAction(action, {std::numeric_limits<float>::quiet_NaN(), 0.5f, true}, 5.0f / 3.0f));
    EXPECT_EQ(action, placed);
}

// The bridge over a guest image. Addresses in the game's globals and heap.
constexpr std::uint32_t kItemLayout = 0x00520000;
constexpr std::uint32_t kFlagA = 0x00524000;
constexpr std::uint32_t kFlagB = 0x00524001;
constexpr std::uint32_t kActionPointer = 0x00524004;
constexpr std::uint32_t kActionModelPointer = 0x00524008;
constexpr std::uint32_t kUvTable = 0x00522000;

// The switches, the aspect and the anchor layout are globals of the process, so the fixture resets
// them before and after each test. Several tests also call SetUp again in the middle to return the
// guest data and globals to a known state; that does not clear what the bridge itself has kept.
class TouchHudBridgeTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Comes first because a test may call SetUp again after changing the jump mode, aspect or
        // opacity, and the lines below do not set those.
        Restore();
        bridge.configuration = {0x00200000, 0x00200100,     kItemLayout, kFlagA,
                                kFlagB,     kActionPointer, kUvTable,    kActionModelPointer};
        SolvaneFrontend::TouchHudActive.store(true);
        SolvaneFrontend::TouchHudLive.store(true);
        SetLayout(Anchors(0.5f, 0.5f));
        image.Write8(kFlagA, 0);
        image.Write8(kFlagB, 0);
        WriteFloats(kItemLayout, GameLayout());
        // Eight UV floats per quad, two per vertex. Each float holds a thousandth of its own
        // index, so a wrong offset in the overlay shows up as a wrong value: quad 5, vertex 2 has
        // floats 44 and 45, thus 0.044 and 0.045.
        for (std::size_t i = 0; i < 33 * 8; ++i) {
            image.WriteFloat(kUvTable + static_cast<std::uint32_t>(i * 4), 0.001f * static_cast<float>(i));
        }
        actionQuads = image.Allocate(96);
        image.Write32(kActionPointer, actionQuads);
        ActionFloats action{};
        // Quad 0 has a width to height ratio of 1.25 and will collapse; quad 1 has 2.5 and counts
        // as the button.
        SetRect(action, 0, 10.0f, 20.0f, 10.0f, 8.0f);
        SetRect(action, 1, 50.0f, 60.0f, 40.0f, 16.0f);
        WriteFloats(actionQuads, action);
        // The bridge finds the UV array through the word at offset 20 of the model and the colours
        // through the word at offset 24. For two quads of four vertices that is 16 UV floats (64
        // bytes) and 32 colour floats (128 bytes).
        const std::uint32_t model = image.Allocate(32);
        const std::uint32_t uvs = image.Allocate(64);
        const std::uint32_t colours = image.Allocate(128);
        image.Write32(kActionModelPointer, model);
        image.Write32(model + 20, uvs);
        image.Write32(model + 24, colours);
        for (std::uint32_t i = 0; i < 16; ++i) {
            image.WriteFloat(uvs + i * 4, 0.05f * static_cast<float>(i));
        }
        for (std::uint32_t i = 0; i < 32; ++i) {
            image.WriteFloat(colours + i * 4, 0.5f + 0.01f * static_cast<float>(i));
        }
    }
    void TearDown() override { Restore(); }

    static void Restore() {
        SolvaneFrontend::TouchHudActive.store(false);
        SolvaneFrontend::TouchHudLive.store(false);
        SolvaneFrontend::TouchHudAspect.store(5.0f / 3.0f);
        SolvaneFrontend::TouchManualJumpMode.store(0);
        SolvaneFrontend::TouchIconOpacity.store(1.0f);
        SetLayout({});
    }
    // The layout is a whole array, so it is replaced under the mutex while the single values are
    // atomics. A caller must not hold TouchHudMutex already, since std::mutex cannot be locked
    // twice by one thread.
    static void SetLayout(const TouchHudAnchors& anchors) {
        std::lock_guard<std::mutex> lock(SolvaneFrontend::TouchHudMutex);
        SolvaneFrontend::TouchHudLayout = anchors;
    }

    template <std::size_t N>
    void WriteFloats(std::uint32_t address, const std::array<float, N>& floats) {
        for (std::size_t i = 0; i < N; ++i) {
            image.WriteFloat(address + static_cast<std::uint32_t>(i * 4), floats[i]);
        }
    }
    template <std::size_t N>
    std::array<float, N> ReadFloats(std::uint32_t address) {
        std::array<float, N> floats{};
        for (std::size_t i = 0; i < N; ++i) {
            const std::uint32_t word = image.Read32(address + static_cast<std::uint32_t>(i * 4));
            // Copies the bits of the guest word. A plain conversion would turn the integer value
            // into a float and give a different number.
            std::memcpy(&floats[i], &word, 4);
        }
        return floats;
    }

    WexorTestSupport::GuestImageBuilder image;
    TouchHudBridge bridge;
    // Guest address of the action quads. Each SetUp allocates again and reassigns it, so it must
    // be read after the last SetUp call.
    std::uint32_t actionQuads = 0;
};

TEST_F(TouchHudBridgeTest, GameplayNeedsTheSwitchAndBothFlagBytesAtZero) {
    EXPECT_TRUE(bridge.Gameplay(image.Memory()));
    image.Write8(kFlagB, 1);
    EXPECT_FALSE(bridge.Gameplay(image.Memory()));
    // Flag B goes back to zero so that the switch is the only reason for the next refusal.
    image.Write8(kFlagB, 0);
    SolvaneFrontend::TouchHudActive.store(false);
    EXPECT_FALSE(bridge.Gameplay(image.Memory()));
    SolvaneFrontend::TouchHudActive.store(true);
    // Gameplay treats a flag it cannot read like a flag that is set, so a wrong address keeps the
    // HUD off.
    bridge.configuration.flagA = 0x7F000000;  // unmapped: the read fails
    EXPECT_FALSE(bridge.Gameplay(image.Memory()));
}

TEST_F(TouchHudBridgeTest, PlacedItemsAreKeptAndWrittenBackWithTheOverlayQuadsHidden) {
    bridge.PlaceItems(image.Memory());
    ASSERT_TRUE(bridge.itemsValid);
    ItemFloats expected = GameLayout();
    // The expected layout comes from PlaceTouchHud itself. The geometry has its own tests above;
    // this one checks what the bridge does with the result.
    ASSERT_TRUE(SolvaneFrontend::PlaceTouchHud(expected, Anchors(0.5f, 0.5f), 0, 5.0f / 3.0f));
    ItemFloats kept{};
    std::memcpy(kept.data(), bridge.placedItems.data(), sizeof(kept));
    EXPECT_EQ(kept, expected);

    ItemFloats game = ReadFloats<396>(kItemLayout);
    // Quads 1 to 4, which the placement collapses, and the eleven that the overlay draws. The
    // bridge keeps the placed positions for the overlay but writes these to the game without
    // extent, so the icons do not appear twice.
    for (const std::size_t q : {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 23, 28, 29}) {
        for (std::size_t v = 0; v < 4; ++v) {
            EXPECT_EQ(X(game, q, v), 0.0f) << "quad " << q;
            EXPECT_EQ(Y(game, q, v), 0.0f) << "quad " << q;
            expected[q * 12 + v * 3] = 0.0f;
            expected[q * 12 + v * 3 + 1] = 0.0f;
        }
    }
    EXPECT_EQ(game, expected) << "the game's other quads and every z stay";
}

TEST_F(TouchHudBridgeTest, AFailedPlacementLeavesTheGamesHudBytesAndHidesTheItems) {
    struct Case {
        const char* name;
        // A plain function pointer, so the lambdas cannot capture anything. They change only the
        // image they receive and the process-wide settings.
        void (*arrange)(WexorTestSupport::GuestImageBuilder&);
    };
    const Case cases[] = {
        {"manual-jump mode 2 without anchor 8",
         [](WexorTestSupport::GuestImageBuilder&) { SolvaneFrontend::TouchManualJumpMode.store(2); }},
        {"flag A set", [](WexorTestSupport::GuestImageBuilder& image) { image.Write8(kFlagA, 3); }},
        {"anchor 4 absent",
         [](WexorTestSupport::GuestImageBuilder&) {
             std::lock_guard<std::mutex> lock(SolvaneFrontend::TouchHudMutex);
             SolvaneFrontend::TouchHudLayout[4].present = false;
         }},
        {"HUD aspect not a number",
         [](WexorTestSupport::GuestImageBuilder&) {
             SolvaneFrontend::TouchHudAspect.store(std::numeric_limits<float>::quiet_NaN());
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SetUp();
        bridge.PlaceItems(image.Memory());  // a good placement first: the failed one must clear it
        ASSERT_TRUE(bridge.itemsValid);
        // The good placement has already hidden quads in the game's memory. Restoring the layout
        // makes the comparison below show whether the failed call wrote anything.
        WriteFloats(kItemLayout, GameLayout());
        c.arrange(image);
        bridge.PlaceItems(image.Memory());
        EXPECT_FALSE(bridge.itemsValid);
        EXPECT_EQ(ReadFloats<396>(kItemLayout), GameLayout());
        EXPECT_TRUE(bridge.Overlay(image.Memory(), {0, 0, "icons"}, nullptr).empty());
    }
}

// HUD data the game keeps where the bridge may read but not write: the game would still draw the icons
// and the button itself, so the overlay must not draw them a second time.
TEST_F(TouchHudBridgeTest, NothingIsKeptWhenTheWriteBackFails) {
    constexpr std::uint32_t kReadOnly = 0x00400000;  // in the code image
    const ItemFloats layout = GameLayout();
    for (std::size_t i = 0; i < layout.size(); ++i) {
        std::uint32_t word = 0;
        std::memcpy(&word, &layout[i], 4);
        image.WriteCodeWord(kReadOnly + static_cast<std::uint32_t>(i * 4), word);
    }
    bridge.configuration.itemLayout = kReadOnly;
    // Reading and placing succeed and only the write fails. The bridge must mark its items valid
    // after the write, because the overlay relies on that flag to know that the game's own icons
    // are hidden.
    bridge.PlaceItems(image.Memory());
    EXPECT_FALSE(bridge.itemsValid);
    EXPECT_EQ(ReadFloats<396>(kReadOnly), layout);

    // The first 24 floats of the same read-only data serve as the action quads. Flags, anchors and
    // model remain as SetUp left them.
    image.Write32(kActionPointer, kReadOnly);
    bridge.PlaceAction(image.Memory());
    EXPECT_FALSE(bridge.actionValid);
}

TEST_F(TouchHudBridgeTest, ExtraQuadsAfterTheLayoutAreZeroedOnlyForTheGamesTwoCounts) {
    struct Case {
        std::uint32_t quads;
        std::uint32_t extra;
        std::size_t zeroed;  // 48-byte quads
    };
    // Zeroing needs 33 quads together with an extra count of exactly 48 or 64. The last two rows
    // change one of the two numbers each, and then nothing after the layout may be touched.
    const Case cases[] = {{33, 48, 48}, {33, 64, 64}, {33, 40, 0}, {32, 48, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.extra);
        // One quad more than the larger count, so an overrun past 64 is noticed. The filler starts
        // at byte 1584 (396 floats) and ends at 0x00521260, below the UV table at 0x00522000.
        const std::vector<std::uint8_t> filled(65 * 48, 0xAB);
        image.WriteBytes(kItemLayout + 1584, filled);
        bridge.quadCount = c.quads;
        bridge.extraQuadCount = c.extra;
        bridge.PlaceItems(image.Memory());
        ASSERT_TRUE(bridge.itemsValid);
        for (std::size_t quad = 0; quad < 65; ++quad) {
            // Offset 44 is the last word of a 48-byte quad. Reading it shows that zeroing reached
            // the end of the last extra quad and stopped before the next one.
            const std::uint32_t word = image.Read32(kItemLayout + 1584 + static_cast<std::uint32_t>(quad * 48 + 44));
            EXPECT_EQ(word, quad < c.zeroed ? 0u : 0xABABABABu) << "extra quad " << quad;
        }
    }
}

TEST_F(TouchHudBridgeTest, ThePlacedActionIsKeptAndHiddenOnlyWhenItsModelCanBeRead) {
    bridge.PlaceAction(image.Memory());
    ASSERT_TRUE(bridge.actionValid);
    ActionFloats kept{};
    std::memcpy(kept.data(), bridge.placedAction.data(), sizeof(kept));
    EXPECT_EQ(X(kept, 0, 2), 200.0f) << "the square quad collapsed onto the anchor";
    EXPECT_NEAR(Mean(kept, 1)[0], 200.0f, 1e-4f);
    ActionFloats game = ReadFloats<24>(actionQuads);
    // Both quads lose their extent in the game's copy, while the placed button survives in
    // placedAction for the overlay.
    for (std::size_t q = 0; q < 2; ++q) {
        for (std::size_t v = 0; v < 4; ++v) {
            EXPECT_EQ(X(game, q, v), 0.0f);
            EXPECT_EQ(Y(game, q, v), 0.0f);
            EXPECT_EQ(Z(game, q, v), 7.0f);
        }
    }

    // Without the model the game draws the placed button itself.
    SetUp();
    image.Write32(kActionModelPointer, 0);
    bridge.PlaceAction(image.Memory());
    EXPECT_FALSE(bridge.actionValid);
    // The input is the same as in the first part, so the game must now hold the placed quads
    // themselves, not hidden ones: the overlay will draw no button in this case.
    EXPECT_EQ(ReadFloats<24>(actionQuads), kept);

    // No action quads: nothing is read or written.
    SetUp();
    image.Write32(kActionPointer, 0);
    bridge.PlaceAction(image.Memory());
    EXPECT_FALSE(bridge.actionValid);
}

TEST_F(TouchHudBridgeTest, TheOverlayMapsEachQuadsCornersAndUvsOntoTheTopScreenCanvas) {
    // Aspect 2: canvas 480 x 240 and offset (40, 0), so p maps to ((x + 40) / 480 * 400, y).
    SolvaneFrontend::TouchHudAspect.store(2.0f);
    SolvaneFrontend::TouchIconOpacity.store(0.5f);
    bridge.PlaceItems(image.Memory());
    bridge.PlaceAction(image.Memory());
    ASSERT_TRUE(bridge.itemsValid && bridge.actionValid);
    const wexor::ui::UiTextureIdentity icons{1, 2, "icons"};
    const wexor::ui::UiTextureIdentity action{3, 4, "action"};
    const std::vector<wexor::ui::UiPrimitive> overlay = bridge.Overlay(image.Memory(), icons, &action);
    // Eleven item quads, then only the action quad with a real extent (quad 0 collapsed onto a point).
    ASSERT_EQ(overlay.size(), 12u);
    const std::size_t itemQuads[11] = {5, 6, 7, 8, 9, 10, 11, 12, 23, 28, 29};
    ItemFloats placed{};
    std::memcpy(placed.data(), bridge.placedItems.data(), sizeof(placed));
    for (std::size_t i = 0; i < 11; ++i) {
        SCOPED_TRACE(itemQuads[i]);
        const wexor::ui::UiPrimitive& p = overlay[i];
        const std::size_t q = itemQuads[i];
        EXPECT_EQ(p.source_quad, q);
        // Buttons (quads 5 to 11) have role 8 on layer 20; the followers 12, 23, 28 and 29 have
        // role 9, one layer higher.
        EXPECT_EQ(p.role, q <= 11 ? 8 : 9);
        EXPECT_EQ(p.layer, q <= 11 ? 20u : 21u);
        EXPECT_EQ(p.subsystem, wexor::ui::UiSubsystem::GameplayHud);
        EXPECT_EQ(p.texture.key, "icons");
        EXPECT_TRUE(p.use_quad);
        EXPECT_EQ(p.color.a, 0.5f);
        EXPECT_EQ(p.intensity, 1.0f);
        // The primitive's corners start with the upper pair, the game's vertices with the lower
        // pair, hence 2, 3, 0, 1. The V coordinate is flipped to match: for quad 5 the first
        // corner is vertex 2, with u 0.044 and v 1 - 0.045 = 0.955.
        const std::size_t corners[4] = {2, 3, 0, 1};
        for (std::size_t c = 0; c < 4; ++c) {
            const std::size_t v = corners[c];
            EXPECT_NEAR(p.quad[c].x, (X(placed, q, v) + 40.0f) / 480.0f * 400.0f, 1e-3f);
            EXPECT_NEAR(p.quad[c].y, Y(placed, q, v), 1e-3f);
            EXPECT_NEAR(p.quad[c].u, 0.001f * static_cast<float>(q * 8 + v * 2), 1e-6f);
            EXPECT_NEAR(p.quad[c].v, 1.0f - 0.001f * static_cast<float>(q * 8 + v * 2 + 1), 1e-6f);
        }
    }
    const wexor::ui::UiPrimitive& button = overlay[11];
    EXPECT_EQ(button.source_quad, 1u);
    EXPECT_EQ(button.role, 7);
    EXPECT_EQ(button.layer, 22u);
    EXPECT_EQ(button.texture.key, "action");
    // Quad 1's first vertex colour (floats 16..19), its alpha scaled by the icon opacity.
    EXPECT_NEAR(button.color.r, 0.66f, 1e-6f);
    EXPECT_NEAR(button.color.a, (0.5f + 0.19f) * 0.5f, 1e-6f);
    EXPECT_NEAR(button.quad[0].u, 0.05f * 12.0f, 1e-6f);  // quad 1, vertex 2: UV floats 12, 13
    EXPECT_NEAR(button.quad[0].v, 1.0f - 0.05f * 13.0f, 1e-6f);
    // The button's 40 x 16 is centred on the anchor (200, 120) of the 480-wide canvas: x 180..220.
    EXPECT_NEAR(button.quad[0].x, (180.0f + 40.0f) / 480.0f * 400.0f, 1e-3f);

    EXPECT_EQ(bridge.Overlay(image.Memory(), icons, nullptr).size(), 11u) << "no action texture";
    SolvaneFrontend::TouchHudLive.store(false);
    EXPECT_TRUE(bridge.Overlay(image.Memory(), icons, &action).empty());
    // Live again, so that the flag byte alone empties the overlay. Kept placements are not enough:
    // Overlay checks for gameplay each time it is called.
    SolvaneFrontend::TouchHudLive.store(true);
    image.Write8(kFlagA, 1);
    EXPECT_TRUE(bridge.Overlay(image.Memory(), icons, &action).empty()) << "no longer in gameplay";
}

}  // namespace
