// Quad 28 of the pause touch-button renderer moved to the panel rows: the top by HUD mode, the untouched
// cases, and reads and writes that fail with their message and nothing written.
#include "game/topscreen/hud/TopScreenNativeTouchQuad28Layout.h"

#include <array>
#include <cstdint>
#include <string>

#include <gtest/gtest.h>

#include "tests/game/support/GuestImageBuilder.h"

namespace {

using WexorNativeGame::TopScreenNativeTouchQuad28LayoutStats;
using WexorTestSupport::GuestImageBuilder;

// The renderer with `count` quads and a position stream (four (x, y, z) vertices per quad) at `positions`
// (on the heap when 0), with quad 28's vertex y values.
struct Renderer {
    // Guest address of the renderer record, which the layout reports back as stats.owner.
    std::uint32_t record = 0;
    std::uint32_t positions = 0;
};

// When the caller supplies `positions`, `ys` is ignored and nothing is written there, because the
// failure cases pass an address that is unmapped or read-only.
Renderer BuildRenderer(GuestImageBuilder& image, std::uint32_t count, const std::array<float, 4>& ys,
                       std::uint32_t positions = 0) {
    Renderer r;
    r.record = image.Allocate(0x40);
    r.positions = positions != 0 ? positions : image.Allocate(count * 48);
    image.Write32(0x0050AF38, r.record);
    // Any touch button will do as long as it is not 0, since 0 makes the layout leave the quad
    // alone.
    image.Write32(0x0050AF68, 3);
    image.Write32(r.record + 0x00, count);
    image.Write32(r.record + 0x0C, r.positions);
    if (positions == 0) {
        for (std::uint32_t v = 0; v < 4; ++v) {
            // A vertex takes 12 bytes and y is its second float. Quad 28 therefore starts at byte
            // 28 × 48 = 1344, with its y values at 1348, 1360, 1372 and 1384. x and z are not set
            // because the tests look at y alone.
            image.WriteFloat(r.positions + 28 * 48 + v * 12 + 4, ys[v]);
        }
    }
    return r;
}

// Reads the same four offsets that BuildRenderer writes. The words are taken as raw bits and
// turned back into floats, so the comparisons are exact.
std::array<float, 4> Ys(GuestImageBuilder& image, std::uint32_t positions) {
    std::array<float, 4> ys{};
    for (std::uint32_t v = 0; v < 4; ++v) {
        ys[v] = std::bit_cast<float>(image.Read32(positions + 28 * 48 + v * 12 + 4));
    }
    return ys;
}

TEST(TopScreenNativeTouchQuad28Layout, TheFrameMovesToTheTopRowsByHudMode) {
    struct Row {
        const char* name;
        std::uint16_t hudMode;
        std::array<float, 4> ys;
        std::array<float, 4> expected;
    };
    // Mode 0 puts the top at 11 and the other mode at 3. The bottom is 48 below the top although
    // the source quad is only 40 high, so the frame is stretched as well as moved. The third row
    // shows that a vertex is taken as top or bottom by its y value and not by its index: 140
    // becomes 59 and 100 becomes 11.
    const Row rows[] = {
        {"HUD mode 0", 0, {100, 100, 140, 140}, {11, 11, 59, 59}},
        {"another HUD mode", 2, {100, 100, 140, 140}, {3, 3, 51, 51}},
        {"the vertex order is the game's", 0, {140, 100, 140, 100}, {59, 11, 59, 11}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        GuestImageBuilder image;
        // The scene must be large enough to hold the 16-bit HUD mode at offset 0x2DD4.
        const std::uint32_t scene = image.Allocate(0x3000);
        image.Write32(0x005043E0, scene);
        image.Write16(scene + 0x2DD4, row.hudMode);
        const Renderer r = BuildRenderer(image, 92, row.ys);
        TopScreenNativeTouchQuad28LayoutStats stats;
        std::string error;
        ASSERT_TRUE(WexorNativeGame::ApplyTopScreenNativeTouchQuad28Layout(image.Memory(), &stats, &error)) << error;
        EXPECT_EQ(Ys(image, r.positions), row.expected);
        EXPECT_TRUE(stats.applied);
        EXPECT_TRUE(stats.touched);
        EXPECT_EQ(stats.owner, r.record);
        // The first two vertices include a top one in each row, so the smaller of them is the top:
        // min(59, 11) = 11 for the swapped order.
        EXPECT_EQ(stats.top, row.expected[0] < row.expected[1] ? row.expected[0] : row.expected[1]);
        EXPECT_EQ(stats.bottom, stats.top + 48);
    }
}

TEST(TopScreenNativeTouchQuad28Layout, WithoutTheRendererItsQuadsOrATouchButtonNothingChanges) {
    struct Row {
        const char* name;
        std::uint32_t count;
        std::uint32_t touchButton;
    };
    // 91 quads would include quad 28, but the layout still wants the full 92 before it touches the
    // stream. Both rows are a successful no-op, not an error.
    const Row rows[] = {{"91 quads", 91, 3}, {"no touch button", 92, 0}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        GuestImageBuilder image;
        const Renderer r = BuildRenderer(image, row.count, {100, 100, 140, 140});
        image.Write32(0x0050AF68, row.touchButton);
        // Filled with stale values to show that the call resets applied and touched even when it
        // changes nothing. The owner is still reported.
        TopScreenNativeTouchQuad28LayoutStats stats{true, true, 0, 1, 2};
        ASSERT_TRUE(WexorNativeGame::ApplyTopScreenNativeTouchQuad28Layout(image.Memory(), &stats, nullptr));
        EXPECT_FALSE(stats.applied);
        EXPECT_FALSE(stats.touched);
        EXPECT_EQ(stats.owner, r.record);
        EXPECT_EQ(Ys(image, r.positions), (std::array<float, 4>{100, 100, 140, 140}));
    }
    // With no renderer at all the call succeeds too, and both outputs may be null.
    GuestImageBuilder image;
    ASSERT_TRUE(WexorNativeGame::ApplyTopScreenNativeTouchQuad28Layout(image.Memory(), nullptr, nullptr));
}

TEST(TopScreenNativeTouchQuad28Layout, FailuresNameTheirStepAndWriteNothing) {
    std::string error;
    {
        // This page holds both the renderer pointer at 0x0050AF38 and the touch-button word at
        // 0x0050AF68.
        GuestImageBuilder image({}, {0x0050A000});
        EXPECT_FALSE(WexorNativeGame::ApplyTopScreenNativeTouchQuad28Layout(image.Memory(), nullptr, &error));
        EXPECT_EQ(error, "cannot read native TopScreen touch-quad owner");
    }
    {
        GuestImageBuilder image;
        image.Write32(0x0050AF38, 0x20000000);
        // Set so that the call cannot end early for lack of a touch button.
        image.Write32(0x0050AF68, 3);
        EXPECT_FALSE(WexorNativeGame::ApplyTopScreenNativeTouchQuad28Layout(image.Memory(), nullptr, &error));
        EXPECT_EQ(error, "cannot read native TopScreen touch-quad renderer");
    }
    {
        GuestImageBuilder image;
        BuildRenderer(image, 92, {100, 100, 140, 140});
        image.Write32(0x005043E0, 0x20000000);
        EXPECT_FALSE(WexorNativeGame::ApplyTopScreenNativeTouchQuad28Layout(image.Memory(), nullptr, &error));
        EXPECT_EQ(error, "cannot read native TopScreen touch-quad HUD mode");
    }
    {
        GuestImageBuilder image;
        // No scene pointer has been written here, yet the call gets past the HUD mode and fails at
        // the vertices. A missing scene is therefore no error, while the unreadable one above is.
        BuildRenderer(image, 92, {}, 0x20000000);
        EXPECT_FALSE(WexorNativeGame::ApplyTopScreenNativeTouchQuad28Layout(image.Memory(), nullptr, &error));
        EXPECT_EQ(error, "cannot read native TopScreen touch-quad vertices");
    }
    {
        // A stream in the read-only code image: readable, not writable, and left as it was.
        GuestImageBuilder image;
        const std::uint32_t stream = 0x00200000;
        for (std::uint32_t v = 0; v < 4; ++v) {
            // Only the y words are needed, 100 for the first two vertices and 140 for the others.
            // They go in through WriteCodeWord because this region refuses ordinary guest writes.
            image.WriteCodeWord(stream + 28 * 48 + v * 12 + 4, std::bit_cast<std::uint32_t>(v < 2 ? 100.0f : 140.0f));
        }
        BuildRenderer(image, 92, {}, stream);
        EXPECT_FALSE(WexorNativeGame::ApplyTopScreenNativeTouchQuad28Layout(image.Memory(), nullptr, &error));
        EXPECT_EQ(error, "cannot write native TopScreen touch-quad vertices");
        EXPECT_EQ(Ys(image, stream), (std::array<float, 4>{100, 100, 140, 140}));
    }
}

}  // namespace
