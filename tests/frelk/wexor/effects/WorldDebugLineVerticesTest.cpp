// The translation of a world debug line set into the line pass's vertices: near-plane clipping, the
// skipped segments, the quarter turn into the native target's orientation with the jitter offset, and the
// segment limit.
#include <array>
#include <cmath>
#include <limits>
#include <vector>

#include <gtest/gtest.h>

#include "frelk/wexor/effects/WorldDebugLineRuntime.h"

namespace Frelk::Wexor {
namespace {

constexpr float kNan = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();

// Column-major: clip = (x, y, z, 1 - x), so w reaches 0 at x = 1 while z stays the world z.
constexpr std::array<float, 16> kWorldToClip{1, 0, 0, -1, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
constexpr std::array<float, 2> kNoOffset{0.0f, 0.0f};

WorldDebugLineSet OneLine(std::array<float, 3> from, std::array<float, 3> to) {
    WorldDebugLineSet set;
    set.lines.push_back({from, to, {0.25f, 0.5f, 0.75f, 1.0f}});
    return set;
}

void ExpectClip(const std::array<float, 4>& actual, const std::array<float, 4>& expected, const char* what) {
    for (int i = 0; i < 4; ++i) {
        EXPECT_NEAR(actual[i], expected[i], 1e-5f) << what << " component " << i;
    }
}

TEST(WorldDebugLineVerticesTest, SegmentsAreClippedAtTheNearPlaneOrSkipped) {
    struct Case {
        const char* name;
        std::array<float, 3> from;
        std::array<float, 3> to;
        bool drawn;
        // Target-oriented clip positions: (y, -x, z, w) of the camera clip position.
        std::array<float, 4> clipFrom;
        std::array<float, 4> clipTo;
    };
    const Case cases[] = {
        {"in front",
         {0.25f, 0.5f, 0.5f},
         {0.0f, -0.5f, 0.25f},
         true,
         {0.5f, -0.25f, 0.5f, 0.75f},
         {-0.5f, 0.0f, 0.25f, 1.0f}},
        // The start behind the near plane moves to where z reaches 1e-6 w, halfway along.
        {"start behind",
         {0.0f, 0.2f, -1.0f},
         {0.0f, 0.4f, 1.0f},
         true,
         {0.3f, 0.0f, 1e-6f, 1.0f},
         {0.4f, 0.0f, 1.0f, 1.0f}},
        {"end behind",
         {0.0f, 0.4f, 1.0f},
         {0.0f, 0.2f, -1.0f},
         true,
         {0.4f, 0.0f, 1.0f, 1.0f},
         {0.3f, 0.0f, 1e-6f, 1.0f}},
        {"wholly behind", {0.0f, 0.0f, -1.0f}, {0.5f, 0.5f, -0.25f}, false, {}, {}},
        {"w ends at 0", {0.0f, 0.0f, 0.5f}, {1.0f, 0.0f, 0.5f}, false, {}, {}},
        {"w below 0", {2.0f, 0.0f, 0.5f}, {0.0f, 0.0f, 0.5f}, false, {}, {}},
        {"NaN endpoint", {kNan, 0.0f, 0.5f}, {0.0f, 0.0f, 0.5f}, false, {}, {}},
        {"infinite endpoint", {0.0f, 0.0f, 0.5f}, {0.0f, kInf, 0.5f}, false, {}, {}},
    };
    for (const Case& c : cases) {
        const std::vector<WorldDebugLineVertex> vertices =
            BuildWorldDebugLineVertices(OneLine(c.from, c.to), kWorldToClip, kNoOffset);
        if (!c.drawn) {
            EXPECT_TRUE(vertices.empty()) << c.name;
            continue;
        }
        ASSERT_EQ(vertices.size(), 6u) << c.name;
        for (const WorldDebugLineVertex& v : vertices) {
            ExpectClip(v.clip_from, c.clipFrom, c.name);
            ExpectClip(v.clip_to, c.clipTo, c.name);
        }
    }
}

TEST(WorldDebugLineVerticesTest, VerticesCarryTheQuadCornersColourAndJitterOffset) {
    const std::array<float, 2> offset{0.1f, -0.2f};
    const std::vector<WorldDebugLineVertex> vertices =
        BuildWorldDebugLineVertices(OneLine({0.25f, 0.5f, 0.5f}, {0.0f, 0.0f, 0.5f}), kWorldToClip, offset);
    ASSERT_EQ(vertices.size(), 6u);
    // x' = y + offset.x w, y' = -x + offset.y w with w = 0.75 at the start and 1 at the end.
    const std::array<float, 4> from{0.5f + 0.1f * 0.75f, -0.25f - 0.2f * 0.75f, 0.5f, 0.75f};
    const std::array<float, 4> to{0.1f, -0.2f, 0.5f, 1.0f};
    const std::array<std::array<float, 2>, 6> corners{
        {{0.0f, -1.0f}, {1.0f, -1.0f}, {1.0f, 1.0f}, {0.0f, -1.0f}, {1.0f, 1.0f}, {0.0f, 1.0f}}};
    for (std::size_t i = 0; i < vertices.size(); ++i) {
        ExpectClip(vertices[i].clip_from, from, "start");
        ExpectClip(vertices[i].clip_to, to, "end");
        EXPECT_EQ(vertices[i].corner, corners[i]) << i;
        EXPECT_EQ(vertices[i].color, (std::array<float, 4>{0.25f, 0.5f, 0.75f, 1.0f})) << i;
        EXPECT_EQ(vertices[i].padding, (std::array<float, 2>{0.0f, 0.0f})) << i;
    }
}

TEST(WorldDebugLineVerticesTest, OnlyTheFirstSixteenThousandSegmentsAreDrawnAndSkipsDoNotShiftTheLimit) {
    WorldDebugLineSet set;
    set.lines.assign(kMaxWorldDebugLineSegments + 1, WorldDebugLine{{0.0f, 0.0f, 0.5f}, {0.0f, 0.5f, 0.5f}, {}});
    EXPECT_EQ(BuildWorldDebugLineVertices(set, kWorldToClip, kNoOffset).size(), 16384u * 6u);
    // A skipped segment inside the limit frees no room for the one past it.
    set.lines.front().from[0] = kNan;
    EXPECT_EQ(BuildWorldDebugLineVertices(set, kWorldToClip, kNoOffset).size(), 16383u * 6u);
}

}  // namespace
}  // namespace Frelk::Wexor
