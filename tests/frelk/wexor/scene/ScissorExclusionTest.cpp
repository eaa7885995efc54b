// Scissor exclusion against a pixel-by-pixel oracle, and the named cases.
#include "frelk/wexor/scene/ScissorExclusion.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <vector>

namespace {

using Solvane::ExcludeScissor;
using Solvane::ScissorRect;

// Right and bottom edges are exclusive, so a rectangle without width or height contains nothing.
// The sums are made in 64 bits because a 32-bit position plus an unsigned extent can exceed both
// types.
bool Contains(const ScissorRect& r, std::int64_t x, std::int64_t y) {
    return x >= r.x && x < std::int64_t{r.x} + r.width && y >= r.y && y < std::int64_t{r.y} + r.height;
}

// The order of the result is fixed: above, below, left, right. The first two span the full width
// of the area and the last two only the rows of the box, so the corners are not covered twice.
TEST(ScissorExclusionTest, NamedCases) {
    const ScissorRect area{10, 20, 100, 50};
    const auto centred = ExcludeScissor(area, {40, 30, 20, 10});
    ASSERT_EQ(centred.count, 4u);
    EXPECT_EQ(centred.rects[0], (ScissorRect{10, 20, 100, 10}));  // above
    EXPECT_EQ(centred.rects[1], (ScissorRect{10, 40, 100, 30}));  // below
    EXPECT_EQ(centred.rects[2], (ScissorRect{10, 30, 30, 10}));   // left
    EXPECT_EQ(centred.rects[3], (ScissorRect{60, 30, 50, 10}));   // right

    // The box overlaps columns 10 to 30 and rows 20 to 40 of the area. Nothing remains above or
    // left, and those empty strips are left out, so the strip below moves to index 0.
    const auto corner = ExcludeScissor(area, {0, 0, 30, 40});
    ASSERT_EQ(corner.count, 2u);
    EXPECT_EQ(corner.rects[0], (ScissorRect{10, 40, 100, 30}));
    EXPECT_EQ(corner.rects[1], (ScissorRect{30, 20, 80, 20}));

    const auto disjoint = ExcludeScissor(area, {500, 500, 10, 10});
    ASSERT_EQ(disjoint.count, 1u);
    EXPECT_EQ(disjoint.rects[0], area);

    EXPECT_EQ(ExcludeScissor(area, {0, 0, 1000, 1000}).count, 0u);
    // An empty area yields no rectangle even when the box lies elsewhere, unlike the disjoint case
    // above.
    EXPECT_EQ(ExcludeScissor({5, 5, 0, 9}, {500, 500, 1, 1}).count, 0u);
}

// The box's bottom edge, INT32_MIN + UINT32_MAX, is exactly INT32_MAX, the area's bottom, so it
// covers all ten rows. Its right edge lies far beyond the 32-bit range; only the five columns left
// of it remain.
TEST(ScissorExclusionTest, ExtremeCoordinatesDoNotWrap) {
    const ScissorRect area{INT32_MAX - 10, INT32_MAX - 10, 10, 10};
    const auto result = ExcludeScissor(area, {INT32_MAX - 5, INT32_MIN, UINT32_MAX, UINT32_MAX});
    ASSERT_EQ(result.count, 1u);
    EXPECT_EQ(result.rects[0], (ScissorRect{INT32_MAX - 10, INT32_MAX - 10, 5, 10}));
}

TEST(ScissorExclusionTest, RectanglesCoverExactlyTheAreaOutsideTheBox) {
    std::mt19937 random(108);
    // Positions up to 40 and extents up to 24 put the furthest edge at 64, so the scan from -10 to
    // 69 below sees whole rectangles with a margin.
    std::uniform_int_distribution<int> position(-8, 40);
    std::uniform_int_distribution<int> extent(0, 24);
    for (int trial = 0; trial < 2000; ++trial) {
        const ScissorRect area{position(random), position(random), std::uint32_t(extent(random)),
                               std::uint32_t(extent(random))};
        const ScissorRect box{position(random), position(random), std::uint32_t(extent(random)),
                              std::uint32_t(extent(random))};
        const auto result = ExcludeScissor(area, box);
        ASSERT_LE(result.count, 4u);
        for (std::uint32_t i = 0; i < result.count; ++i) {
            ASSERT_GT(result.rects[i].width, 0u);
            ASSERT_GT(result.rects[i].height, 0u);
        }
        for (int y = -10; y < 70; ++y) {
            for (int x = -10; x < 70; ++x) {
                // Counting instead of testing for any cover also catches overlaps: a pixel outside
                // the box has to be covered once, not twice.
                int covering = 0;
                for (std::uint32_t i = 0; i < result.count; ++i)
                    covering += Contains(result.rects[i], x, y);
                const bool expected = Contains(area, x, y) && !Contains(box, x, y);
                ASSERT_EQ(covering, expected ? 1 : 0) << "trial " << trial << " pixel " << x << "," << y;
            }
        }
    }
}

}  // namespace
