/*
 * Checks the mip chain built for a depth pyramid against a table of sizes and against values
 * worked out in the test. One test compares the separately resolved mip count, the level extents
 * and the texel total for each size, then pins two chains in full. The other covers what a move
 * assignment leaves in both objects.
 */
#include "frelk/wexor/passes/HiZPyramidLayout.h"

#include <gtest/gtest.h>

#include <utility>
#include <vector>

namespace {

using Frelk::Wexor::BuildHiZPyramidLayout;
using Frelk::Wexor::HiZMipExtent;
using Frelk::Wexor::HiZPyramidLayout;
using Frelk::Wexor::ResolveHiZMipCount;

// The count the display graph sizes the image with, and the layout the pass builds, agree on every size.
TEST(HiZPyramidLayoutTest, MipCountsAndLayouts) {
    struct Case {
        std::uint32_t width, height, mips;
    };
    // The larger side sets the count: 1281 x 7 halves 1281 ten times before reaching 1, giving 11
    // mips. A zero side gives no mips.
    const Case cases[] = {{0, 5, 0},     {5, 0, 0},     {1, 1, 1}, {1, 2, 2}, {4, 4, 3}, {3, 3, 2},
                          {400, 240, 9}, {1281, 7, 11}, {2, 1, 2}, {3, 1, 2}, {4, 1, 3}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.width << " x " << c.height);
        EXPECT_EQ(ResolveHiZMipCount(c.width, c.height), c.mips);
        const HiZPyramidLayout layout = BuildHiZPyramidLayout(c.width, c.height);
        ASSERT_EQ(layout.mips.size(), c.mips);
        // An empty chain has no front or back to read.
        if (c.mips != 0) {
            EXPECT_EQ(layout.mips.front(), (HiZMipExtent{c.width, c.height}));
            EXPECT_EQ(layout.mips.back(), (HiZMipExtent{1, 1}));
        }
        std::uint64_t texels = 0;
        for (std::size_t k = 0; k < layout.mips.size(); ++k) {
            texels += std::uint64_t{layout.mips[k].width} * layout.mips[k].height;
            if (k > 0) {  // the chain of a Vulkan image with a full mip chain
                // The shorter side reaches zero first and is held at 1: for 1281 x 7, level 3 has
                // 7 >> 3 = 0, so its height is 1.
                EXPECT_EQ(layout.mips[k].width, std::max(c.width >> k, 1u));
                EXPECT_EQ(layout.mips[k].height, std::max(c.height >> k, 1u));
            }
        }
        EXPECT_EQ(layout.totalTexels, texels);
    }
    EXPECT_EQ(BuildHiZPyramidLayout(400, 240).mips,
              (std::vector<HiZMipExtent>{
                  {400, 240}, {200, 120}, {100, 60}, {50, 30}, {25, 15}, {12, 7}, {6, 3}, {3, 1}, {1, 1}}));
    const HiZPyramidLayout small = BuildHiZPyramidLayout(4, 4);
    EXPECT_EQ(small.mips, (std::vector<HiZMipExtent>{{4, 4}, {2, 2}, {1, 1}}));
    // 16 + 4 + 1 texels.
    EXPECT_EQ(small.totalTexels, 21u);
}

TEST(HiZPyramidLayoutTest, MoveAssignmentLeavesTheSourceEmpty) {
    HiZPyramidLayout target = BuildHiZPyramidLayout(3, 3);
    HiZPyramidLayout source = BuildHiZPyramidLayout(4, 4);
    target = std::move(source);
    EXPECT_EQ(target.mips.size(), 3u);
    EXPECT_EQ(target.totalTexels, 21u);
    EXPECT_TRUE(source.mips.empty());  // NOLINT(bugprone-use-after-move): the emptied source is the promise
    EXPECT_EQ(source.totalTexels, 0u);
}

}  // namespace
