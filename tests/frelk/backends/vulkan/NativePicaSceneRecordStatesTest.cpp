// The raster state a scene record keeps, written over a state that already holds another draw's (the draw
// path refills one description for every draw): every member must be this draw's, as a new state made for
// the draw alone holds.
#include "frelk/backends/vulkan/NativePicaSceneRecordStates.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>

namespace {

using Frelk::NativePicaResolvedRasterState;
using Frelk::RendererDuomar::PicaDrawView;
using Frelk::RendererDuomar::PicaResolvedRasterState;

// Refills one raster state again and again and checks after each refill that nothing of the
// earlier draw is left. Inputs built from a seed go through the overload that writes into an
// existing state and through the one that returns a new state. Both results are compared, member
// by member, with an expectation assembled by hand from the same draw. The reused state lives
// across the whole table, so each row after the first starts from what the row before it left, and
// the order of the rows is part of the test.
PicaDrawView RasterDraw(std::uint16_t seed, bool flags) {
    PicaDrawView draw;
    draw.depthRange = 0.25f * seed;
    draw.nearPlane = -0.5f * seed;
    draw.scissorMode = static_cast<std::uint8_t>(seed % 4);
    draw.scissorX1 = seed;
    draw.scissorY1 = static_cast<std::uint16_t>(seed + 1);
    draw.scissorX2 = static_cast<std::uint16_t>(seed + 2);
    draw.scissorY2 = static_cast<std::uint16_t>(seed + 3);
    draw.wBuffering = flags;
    draw.flipped = !flags;
    return draw;
}

// The checks are EXPECT, not ASSERT, so one run shows every listed member that differs. A member
// added to the state has to be added here too, or a stale value in it goes unnoticed.
void ExpectSameRaster(const PicaResolvedRasterState& a, const PicaResolvedRasterState& b) {
    EXPECT_EQ(a.kind, b.kind);
    EXPECT_EQ(a.viewport, b.viewport);
    EXPECT_EQ(a.scissorRect, b.scissorRect);
    EXPECT_EQ(a.depthRange, b.depthRange);
    EXPECT_EQ(a.nearPlane, b.nearPlane);
    EXPECT_EQ(a.scissorMode, b.scissorMode);
    EXPECT_EQ(a.scissorX1, b.scissorX1);
    EXPECT_EQ(a.scissorY1, b.scissorY1);
    EXPECT_EQ(a.scissorX2, b.scissorX2);
    EXPECT_EQ(a.scissorY2, b.scissorY2);
    EXPECT_EQ(a.drawPathWords, b.drawPathWords);
    EXPECT_EQ(a.wBuffering, b.wBuffering);
    EXPECT_EQ(a.flipped, b.flipped);
}

TEST(NativePicaSceneRecordStatesTest, ARefilledRasterStateHoldsOnlyTheNewDraws) {
    const struct {
        const char* name;
        PicaDrawView draw;
        std::array<float, 4> viewport;
        std::array<std::int32_t, 4> scissor;
    } cases[] = {
        {"a first draw", RasterDraw(3, true), {0.0f, 0.0f, 400.0f, 240.0f}, {0, 0, 400, 240}},
        {"another target and scissor", RasterDraw(7, false), {8.0f, 16.0f, 320.0f, 200.0f}, {4, 5, 100, 50}},
        {"everything zero", PicaDrawView{}, {}, {}},
        {"the first draw again", RasterDraw(3, true), {0.0f, 0.0f, 400.0f, 240.0f}, {0, 0, 400, 240}},
    };
    // What the state held before: an earlier draw's, with a draw path group set by hand.
    PicaResolvedRasterState kept = NativePicaResolvedRasterState(RasterDraw(11, false), {1, 2, 3, 4}, {5, 6, 7, 8});
    // No argument of the resolver supplies these words and the expected state never sets them, so
    // the refill itself has to put them back to their default.
    kept.drawPathWords = {9, 10, 11, 12};
    kept.kind = 99;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        NativePicaResolvedRasterState(c.draw, c.viewport, c.scissor, kept);
        // Made anew for each row: a member not assigned below, drawPathWords, keeps its default
        // and so states what the refill must restore.
        PicaResolvedRasterState fresh;
        fresh.kind = 1;
        fresh.viewport = c.viewport;
        fresh.scissorRect = c.scissor;
        fresh.depthRange = c.draw.depthRange;
        fresh.nearPlane = c.draw.nearPlane;
        fresh.scissorMode = c.draw.scissorMode;
        fresh.scissorX1 = c.draw.scissorX1;
        fresh.scissorY1 = c.draw.scissorY1;
        fresh.scissorX2 = c.draw.scissorX2;
        fresh.scissorY2 = c.draw.scissorY2;
        fresh.wBuffering = c.draw.wBuffering;
        fresh.flipped = c.draw.flipped;
        ExpectSameRaster(kept, fresh);
        ExpectSameRaster(NativePicaResolvedRasterState(c.draw, c.viewport, c.scissor), fresh);
    }
}

}  // namespace
