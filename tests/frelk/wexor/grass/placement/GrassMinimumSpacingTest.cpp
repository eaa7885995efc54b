// Minimum spacing against a plain first-come pass, for any worker count, and its boundary cases.
#include "frelk/wexor/grass/placement/GrassMinimumSpacing.h"

#include <limits>
#include <random>
#include <vector>

#include <gtest/gtest.h>

namespace Frelk::Wexor {
namespace {

// Each anchor's position in the list is its rank: earlier points win over later ones. Seeds run
// from 1 in the same order, so they are distinct and never 0.
std::vector<PendingAnchor> At(const std::vector<std::array<float, 3>>& points) {
    std::vector<PendingAnchor> pending(points.size());
    for (std::size_t i = 0; i < points.size(); ++i) {
        pending[i].world_position = points[i];
        pending[i].anchor.seed = static_cast<std::uint32_t>(i + 1);
    }
    return pending;
}

// Keep an anchor when no earlier kept anchor lies closer than the spacing.
std::vector<std::uint8_t> BruteForce(const std::vector<PendingAnchor>& pending, float spacing) {
    // Every anchor starts as kept and can only be cleared, so anchor 0, which has no earlier one,
    // always stays.
    std::vector<std::uint8_t> keep(pending.size(), 1);
    for (std::size_t i = 0; i < pending.size(); ++i) {
        // Only earlier anchors are compared, so keep[j] is already final when anchor i reads it.
        // The loop also ends as soon as keep[i] is cleared, since one close kept neighbour is
        // enough.
        for (std::size_t j = 0; j < i && keep[i]; ++j) {
            // A dropped anchor must not block others. With points at 0, 6 and 12 and spacing 8,
            // the one at 6 falls to the one at 0, and 12 then stays because only 0 counts.
            if (!keep[j]) {
                continue;
            }
            const auto& p = pending[i].world_position;
            const auto& q = pending[j].world_position;
            const float dx = p[0] - q[0];
            const float dy = p[1] - q[1];
            const float dz = p[2] - q[2];
            // The comparison is strict and on squares: at distance 8 with spacing 8 it reads 64 <
            // 64, so both stay. A NaN in a position makes it false, which keeps the anchor.
            if (dx * dx + dy * dy + dz * dz < spacing * spacing) {
                keep[i] = 0;
            }
        }
    }
    return keep;
}

TEST(GrassMinimumSpacingTest, MatchesBruteForceForAnyWorkerCount) {
    // One generator with a fixed seed runs through all shapes and rounds, so adding or reordering
    // a shape changes the points of those after it.
    std::mt19937 random(208);
    struct Shape {
        const char* name;
        float extentX;
        float extentY;
        float extentZ;
        // Added to x and z but not to y. The negative quadrant therefore covers -10000 to -9600 on
        // both horizontal axes, and the crowded cube has y from 0 to 30 while x and z straddle
        // zero.
        float offset;
        float spacing;
    };
    const std::vector<Shape> shapes{
        {"dense ground patch", 200.0f, 0.0f, 200.0f, 0.0f, 8.0f},
        {"long strip across many stripes", 3000.0f, 5.0f, 40.0f, -1500.0f, 6.0f},
        {"crowded cube", 30.0f, 30.0f, 30.0f, -15.0f, 4.0f},
        {"negative quadrant", 400.0f, 2.0f, 400.0f, -10000.0f, 10.0f},
        {"fractional spacing", 20.0f, 0.0f, 20.0f, 0.0f, 0.7f},
    };
    for (const Shape& shape : shapes) {
        for (int round = 0; round < 4; ++round) {
            std::uniform_int_distribution<int> sizes(2, 2000);
            std::uniform_real_distribution<float> unit(0.0f, 1.0f);
            std::vector<std::array<float, 3>> points(static_cast<std::size_t>(sizes(random)));
            for (auto& p : points) {
                p = {shape.offset + unit(random) * shape.extentX, unit(random) * shape.extentY,
                     shape.offset + unit(random) * shape.extentZ};
            }
            const std::vector<PendingAnchor> pending = At(points);
            const std::vector<std::uint8_t> expected = BruteForce(pending, shape.spacing);
            // Each worker count is held against the same expected flags, so agreement between the
            // counts follows as well.
            for (unsigned workers : {1u, 3u, 16u}) {
                EXPECT_EQ(ResolveMinimumSpacing(pending, shape.spacing, workers), expected)
                    << shape.name << " round " << round << " with " << workers << " workers";
            }
        }
    }
}

TEST(GrassMinimumSpacingTest, BoundaryCases) {
    using Keep = std::vector<std::uint8_t>;
    const float inf = std::numeric_limits<float>::infinity();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Case {
        const char* name;
        std::vector<std::array<float, 3>> points;
        float spacing;
        Keep expected;
    };
    // Expected flags follow input order. In the case across the zero border the two points are
    // about 0.28 apart but have coordinates of opposite sign, so a search that looked only on one
    // side of zero would miss the pair.
    const std::vector<Case> cases{
        {"exactly the spacing apart: both kept", {{0, 0, 0}, {8, 0, 0}}, 8.0f, {1, 1}},
        {"exactly the spacing apart diagonally", {{0, 0, 0}, {0, 6, 8}}, 10.0f, {1, 1}},
        {"closer: the earlier is kept", {{5, 0, 0}, {0, 0, 0}}, 8.0f, {1, 0}},
        {"close across a cell border", {{7.9f, 0, 0}, {8.1f, 0, 0}}, 8.0f, {1, 0}},
        {"close across the zero border", {{-0.1f, 0, -0.1f}, {0.1f, 0, 0.1f}}, 8.0f, {1, 0}},
        {"a dropped anchor blocks nothing", {{0, 0, 0}, {6, 0, 0}, {12, 0, 0}}, 8.0f, {1, 0, 1}},
        {"one anchor", {{0, 0, 0}}, 8.0f, {1}},
        {"spacing 0 keeps duplicates", {{1, 1, 1}, {1, 1, 1}}, 0.0f, {1, 1}},
        {"negative spacing keeps duplicates", {{1, 1, 1}, {1, 1, 1}}, -3.0f, {1, 1}},
        {"NaN spacing keeps duplicates", {{1, 1, 1}, {1, 1, 1}}, nan, {1, 1}},
        {"duplicates", {{1, 1, 1}, {1, 1, 1}, {1, 1, 1}}, 0.5f, {1, 0, 0}},
        // Cells at the ends of the int32 range are not searched; such anchors stay.
        {"far out in z", {{0, 0, 1e30f}, {0, 0, 1e30f}}, 1.0f, {1, 1}},
        {"far out in x", {{-1e30f, 0, 0}, {-1e30f, 0, 0}, {0, 0, 0}}, 1.0f, {1, 0, 1}},
        {"non-finite positions do not hang",
         {{inf, 0, 0}, {nan, nan, nan}, {0, 0, 0}, {0.5f, 0, 0}},
         1.0f,
         {1, 1, 1, 0}},
    };
    for (const Case& c : cases) {
        // Each case runs with one worker and with far more workers than points, so inputs of one
        // to four anchors must also survive being split.
        for (unsigned workers : {1u, 16u}) {
            EXPECT_EQ(ResolveMinimumSpacing(At(c.points), c.spacing, workers), c.expected)
                << c.name << " with " << workers << " workers";
        }
    }
}

}  // namespace
}  // namespace Frelk::Wexor
