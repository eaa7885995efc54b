// The virtual shadow layout: its input checks, the clipmap levels a distance needs, the matrix against a
// double-precision construction, the previous direction kept while the light barely turns, the depth
// offset that moves only in whole steps, and the bounds transform.
#include "frelk/wexor/shadows/virtual/VirtualShadowLayout.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <limits>
#include <vector>

namespace {

using Frelk::RendererDuomar::BuildVirtualShadowLayout;
using Frelk::RendererDuomar::ShadowBounds;
using Frelk::RendererDuomar::TransformShadowBounds;
using Frelk::RendererDuomar::VirtualShadowLayout;
using Frelk::RendererDuomar::VirtualShadowTilesPerRow;
using Float3 = std::array<float, 3>;
using Double3 = std::array<double, 3>;

// These feed the rows for infinite and NaN inputs. NaN compares false with everything, so a range
// check written as "refuse if too large" would let it through.
constexpr float kInf = std::numeric_limits<float>::infinity();
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
// The length is sqrt(0.98), about 0.99, so the light is deliberately close to but not exactly a
// unit vector, and the layout has to normalise it. Its normalised y is about -0.81, well under the
// 0.98 at which the reference axis changes.
const Float3 kSlantedLight = {0.3f, -0.8f, 0.5f};

// The defaults form one valid input, so a test names just what it varies. A distance of 1000 needs
// four levels, because 3 * 256 = 768 falls short and 3 * 512 = 1536 reaches.
VirtualShadowLayout Build(Float3 focus = {10.0f, 2.0f, -30.0f}, Float3 direction = kSlantedLight,
                          std::uint32_t resolution = 2048, float distance = 1000.0f,
                          const VirtualShadowLayout* previous = nullptr) {
    return BuildVirtualShadowLayout(focus, direction, resolution, distance, previous);
}

// `v` turned about the axis perpendicular to it and to `other` by `radians` (Rodrigues, in double).
Float3 Turned(const Float3& v, double radians) {
    // The work is done in double because the smallest turn used is 1e-6 radians, only a few float
    // steps, and intermediate rounding in float could swallow it.
    const Double3 a = {v[0], v[1], v[2]};
    const double length = std::sqrt(a[0] * a[0] + a[1] * a[1] + a[2] * a[2]);
    const Double3 u = {a[0] / length, a[1] / length, a[2] / length};
    // A unit vector perpendicular to u.
    Double3 p = {-u[2], 0.0, u[0]};
    // This is zero for a vector along y, and the division after it would then fail, so callers
    // must pass a vector with some x or z part.
    const double pl = std::sqrt(p[0] * p[0] + p[2] * p[2]);
    p = {p[0] / pl, 0.0, p[2] / pl};
    // u and p are orthonormal, so the result has length one whatever the length of `v` was.
    return {static_cast<float>(u[0] * std::cos(radians) + p[0] * std::sin(radians)),
            static_cast<float>(u[1] * std::cos(radians) + p[1] * std::sin(radians)),
            static_cast<float>(u[2] * std::cos(radians) + p[2] * std::sin(radians))};
}

// One input at a time leaves the accepted range, with accepted neighbours beside it to pin the
// limits from both sides.
TEST(VirtualShadowLayoutTest, RefusedInputGivesALayoutWithoutLevels) {
    struct Case {
        const char* name;
        Float3 focus;
        Float3 direction;
        std::uint32_t resolution;
        float distance;
        bool valid;
    };
    const Float3 focus = {10.0f, 2.0f, -30.0f};
    // 896 is 7 * 128 and 4224 is 33 * 128, so those two rows can fail on size alone, while 2000
    // and 1100 lie within the size limits and fail on the multiple alone. The huge direction must
    // be accepted although the square of 3e38 overflows a float, so its length cannot be taken
    // with plain float squares.
    const Case cases[] = {
        {"2048", focus, kSlantedLight, 2048, 1000.0f, true},
        {"1024", focus, kSlantedLight, 1024, 1000.0f, true},
        {"4096", focus, kSlantedLight, 4096, 1000.0f, true},
        {"2000 is no multiple of 128", focus, kSlantedLight, 2000, 1000.0f, false},
        {"1100 is no multiple of 128", focus, kSlantedLight, 1100, 1000.0f, false},
        {"1000 is too small", focus, kSlantedLight, 1000, 1000.0f, false},
        {"896 is too small", focus, kSlantedLight, 896, 1000.0f, false},
        {"4224 is too large", focus, kSlantedLight, 4224, 1000.0f, false},
        {"distance 65536", focus, kSlantedLight, 2048, 65536.0f, true},
        {"distance above 65536", focus, kSlantedLight, 2048, 65537.0f, false},
        {"distance 0", focus, kSlantedLight, 2048, 0.0f, false},
        {"negative distance", focus, kSlantedLight, 2048, -5.0f, false},
        {"infinite distance", focus, kSlantedLight, 2048, kInf, false},
        {"NaN distance", focus, kSlantedLight, 2048, kNaN, false},
        {"focus just below 1e8", {9.9e7f, 0.0f, 0.0f}, kSlantedLight, 2048, 1000.0f, true},
        {"focus at 1e8", {0.0f, -1e8f, 0.0f}, kSlantedLight, 2048, 1000.0f, false},
        {"NaN focus", {0.0f, 0.0f, kNaN}, kSlantedLight, 2048, 1000.0f, false},
        {"zero direction", focus, {0.0f, 0.0f, 0.0f}, 2048, 1000.0f, false},
        {"direction shorter than 1e-6", focus, {5e-7f, 0.0f, 0.0f}, 2048, 1000.0f, false},
        {"direction of 2e-6", focus, {0.0f, 0.0f, 2e-6f}, 2048, 1000.0f, true},
        {"infinite direction", focus, {kInf, 0.0f, 0.0f}, 2048, 1000.0f, false},
        {"NaN direction", focus, {0.0f, kNaN, 1.0f}, 2048, 1000.0f, false},
        {"huge finite direction", focus, {3e38f, 3e38f, 0.0f}, 2048, 1000.0f, true},
    };
    for (const Case& c : cases) {
        const VirtualShadowLayout layout = Build(c.focus, c.direction, c.resolution, c.distance);
        if (c.valid) {
            EXPECT_GT(layout.levelCount, 0u) << c.name;
            EXPECT_EQ(layout.resolution, c.resolution) << c.name;
        } else {
            // A refusal has to equal a default-constructed layout, not merely have zero levels, so
            // no part of the refused input may show up in the comparison.
            EXPECT_EQ(layout, VirtualShadowLayout{}) << c.name;
        }
    }
    // 16 tiles of 128 texels would fill 2048 exactly. The expected 15 leaves up to 136 texels for
    // a tile, and 30 in 4096 leaves the same.
    EXPECT_EQ(VirtualShadowTilesPerRow(2048), 15u);  // 225 tiles
    EXPECT_EQ(VirtualShadowTilesPerRow(1024), 7u);   // 49 tiles
    EXPECT_EQ(VirtualShadowTilesPerRow(4096), 30u);
}

// The focus sits in cell 4 of an 8-cell window, so on the nearer side three whole pages are
// certain and the fourth is only partly there. That is why the reach of a level counts as three
// pages.
TEST(VirtualShadowLayoutTest, LevelsDoubleUntilThreePagesReachTheDistance) {
    struct Case {
        float distance;
        std::uint32_t levels;
    };
    // A level reaches 192 * 2^level. 192 is still covered by one level and 200 needs a second;
    // 6550 passes 3 * 2048 = 6144 and so needs the seventh; 65536 passes 3 * 16384 = 49152 and
    // needs the tenth.
    const Case cases[] = {{150.0f, 1}, {192.0f, 1}, {200.0f, 2}, {384.0f, 2}, {6550.0f, 7}, {65536.0f, 10}};
    // In light space this focus is near (1257.8, -120.9). The negative y matters: -120.9 / 64 is
    // -1.89, which floors to cell -2, where truncation would give -1.
    const Float3 focus = {1000.5f, 3.0f, -777.25f};
    for (const Case& c : cases) {
        const VirtualShadowLayout layout = Build(focus, kSlantedLight, 2048, c.distance);
        ASSERT_EQ(layout.levelCount, c.levels) << c.distance;
        EXPECT_EQ(layout.maximumDistance, c.distance);
        // The floor of 65536 holds up to a distance of 16384. Among these rows only the last one
        // exceeds it, with 4 * 65536 = 262144.
        EXPECT_EQ(layout.depthRange, std::max(4.0f * c.distance, 65536.0f)) << c.distance;
        // Ten is the count the largest accepted distance needs, so the loop also sees the levels
        // that a shorter distance leaves unused.
        for (std::uint32_t level = 0; level < 10; ++level) {
            const auto& entry = layout.levels[level];
            if (level >= c.levels) {
                EXPECT_EQ(entry.pageSize, 0.0f);
                continue;
            }
            // Page sizes are powers of two, which float holds exactly, so the comparisons below
            // need no tolerance, and dividing by the size cannot push the focus across a cell
            // border.
            const double size = 64.0 * std::ldexp(1.0, static_cast<int>(level));
            EXPECT_EQ(entry.pageSize, size) << c.distance << " level " << level;
            // The focus lies in cell (4, 4) of every window.
            EXPECT_EQ(entry.originX + 4, std::floor(layout.focusXy[0] / size)) << level;
            EXPECT_EQ(entry.originY + 4, std::floor(layout.focusXy[1] / size)) << level;
        }
    }
    EXPECT_EQ(Build(focus, kSlantedLight, 2048, 6550.0f).levels[6].pageSize, 4096.0f);
}

// The matrix, focus and direction against the formula built independently in double precision.
TEST(VirtualShadowLayoutTest, MatrixMapsWorldToLightSpaceAsTheFormulaSays) {
    struct Case {
        Float3 focus;
        Float3 direction;
        float distance;
    };
    // The rows cover both reference axes, both depth ranges and depth steps of either sign. In the
    // last one dot(dir, focus) is about -113,512, or -1.73 ranges, which rounds to -2 and a step
    // of -131,072.
    const Case cases[] = {
        {{10.0f, 2.0f, -30.0f}, kSlantedLight, 1000.0f},
        {{-4000.0f, 120.0f, 9000.0f}, {0.0f, -1.0f, 0.0f}, 500.0f},       // straight down: the z reference
        {{250000.0f, -3.0f, 70000.0f}, {-2.0f, -0.5f, 1.0f}, 30000.0f},   // W = 120,000
        {{0.0f, 50000.0f, 0.0f}, {0.05f, 0.99f, -0.02f}, 8000.0f},        // |dir.y| above 0.98
        {{-65536.0f, -65536.0f, -65536.0f}, {1.0f, 1.0f, 1.0f}, 100.0f},  // negative depth step
    };
    for (const Case& c : cases) {
        const VirtualShadowLayout layout = Build(c.focus, c.direction, 2048, c.distance);
        ASSERT_GT(layout.levelCount, 0u);
        const double length =
            std::sqrt(double{c.direction[0]} * c.direction[0] + double{c.direction[1]} * c.direction[1] +
                      double{c.direction[2]} * c.direction[2]);
        const Double3 dir = {c.direction[0] / length, c.direction[1] / length, c.direction[2] / length};
        // The cross product with y shrinks towards zero as the light nears vertical, so z takes
        // over from 0.98 on. Straight down this gives right = (1, 0, 0) and up = (0, 0, 1), hence
        // light x = world x and light y = world z.
        const Double3 ref = std::fabs(dir[1]) < 0.98 ? Double3{0, 1, 0} : Double3{0, 0, 1};
        Double3 right = {ref[1] * dir[2] - ref[2] * dir[1], ref[2] * dir[0] - ref[0] * dir[2],
                         ref[0] * dir[1] - ref[1] * dir[0]};
        // The cross product of two unit vectors has the sine of their angle as its length, so it
        // must be scaled back to one.
        const double rl = std::sqrt(right[0] * right[0] + right[1] * right[1] + right[2] * right[2]);
        right = {right[0] / rl, right[1] / rl, right[2] / rl};
        const Double3 up = {dir[1] * right[2] - dir[2] * right[1], dir[2] * right[0] - dir[0] * right[2],
                            dir[0] * right[1] - dir[1] * right[0]};
        const double w = std::max(4.0 * c.distance, 65536.0);
        const double a = 1.0 / (2.0 * w);
        const auto dot = [](const Double3& u, const Float3& p) { return u[0] * p[0] + u[1] * p[1] + u[2] * p[2]; };
        // The step is the multiple of w nearest to the focus along the light. The focus is
        // therefore at most w / 2 from it, and its depth stays within 0.25 to 0.75. Depth
        // decreases in the direction the light travels.
        const double step = w * std::round(dot(dir, c.focus) / w);
        for (int i = 0; i < 3; ++i) {
            EXPECT_NEAR(layout.lightDirection[i], dir[i], 1e-7);
        }
        EXPECT_NEAR(layout.depthRange, w, 0.0);
        // Light space of a few world points, the focus among them.
        const std::vector<Float3> points = {
            c.focus, {0.0f, 0.0f, 0.0f}, {c.focus[0] + 300.0f, c.focus[1] - 20.0f, c.focus[2] + 7.0f}};
        for (const Float3& p : points) {
            const double expected[3] = {dot(right, p), dot(up, p), 0.5 + a * (step - dot(dir, p))};
            for (int row = 0; row < 3; ++row) {
                // The matrix is stored by columns, with the translation in elements 12 to 14. The
                // factors are widened to double first, so what is measured is the rounding of the
                // stored floats and not that of this sum.
                const double got = double{layout.lightMatrix[row]} * p[0] + double{layout.lightMatrix[4 + row]} * p[1] +
                                   double{layout.lightMatrix[8 + row]} * p[2] + layout.lightMatrix[12 + row];
                // The error in x and y grows with the size of the coordinates, so their tolerance
                // does too. Depth is scaled down by 2w, at least 131,072, and gets an absolute
                // one.
                const double scale = row == 2 ? 1.0 : 1.0 + std::fabs(p[0]) + std::fabs(p[1]) + std::fabs(p[2]);
                EXPECT_NEAR(got, expected[row], (row == 2 ? 5e-7 : 2e-7) * scale) << "row " << row;
            }
            EXPECT_EQ(layout.lightMatrix[3] + layout.lightMatrix[7] + layout.lightMatrix[11], 0.0f);
            EXPECT_EQ(layout.lightMatrix[15], 1.0f);
        }
        const double focusScale = 1.0 + std::fabs(c.focus[0]) + std::fabs(c.focus[1]) + std::fabs(c.focus[2]);
        EXPECT_NEAR(layout.focusXy[0], dot(right, c.focus), 2e-7 * focusScale);
        EXPECT_NEAR(layout.focusXy[1], dot(up, c.focus), 2e-7 * focusScale);
        EXPECT_NEAR(layout.focusDepth, 0.5 + a * (step - dot(dir, c.focus)), 1e-6);
    }
}

// The limit lies somewhere between 5e-6 and 2e-5 radians. The matrix has to match exactly, because
// a tiny difference would already count as a new light for pages drawn earlier.
TEST(VirtualShadowLayoutTest, ABarelyTurnedLightKeepsThePreviousDirectionBitForBit) {
    const VirtualShadowLayout previous = Build();
    struct Case {
        double radians;
        bool kept;
    };
    for (const Case c : {Case{1e-6, true}, Case{5e-6, true}, Case{1e-3, false}, Case{2e-5, false}}) {
        const Float3 turned = Turned(kSlantedLight, c.radians);
        // Focus, resolution and distance equal those of the previous layout, so the direction is
        // the only possible cause of a changed matrix.
        const VirtualShadowLayout next = Build({10.0f, 2.0f, -30.0f}, turned, 2048, 1000.0f, &previous);
        EXPECT_EQ(next.lightDirection == previous.lightDirection, c.kept) << c.radians;
        EXPECT_EQ(next.lightMatrix == previous.lightMatrix, c.kept) << c.radians;
        // Without a previous layout the turn shows.
        EXPECT_NE(Build({10.0f, 2.0f, -30.0f}, turned).lightDirection, previous.lightDirection) << c.radians;
    }
    // A previous layout without levels is no reference.
    VirtualShadowLayout empty = previous;
    // The copy still carries the old direction, so only its level count can tell the builder to
    // disregard it.
    empty.levelCount = 0;
    const Float3 turned = Turned(kSlantedLight, 1e-6);
    EXPECT_NE(Build({10.0f, 2.0f, -30.0f}, turned, 2048, 1000.0f, &empty).lightDirection, previous.lightDirection);
}

TEST(VirtualShadowLayoutTest, DepthOffsetMovesOnlyInWholeStepsAlongTheLight) {
    // Straight down, W = 65,536: the depth offset is 0.5 + 0.5 round(-focus.y / W).
    const Float3 down = {0.0f, -1.0f, 0.0f};
    struct Case {
        float height;
        float offset;
    };
    // Halves round away from zero: a height of -32768 gives round(0.5) = 1 and offset 1.0, 32768
    // gives round(-0.5) = -1 and offset 0.0, and -98304 gives round(1.5) = 2 and offset 1.5.
    const Case cases[] = {{0.0f, 0.5f},      {-1000.0f, 0.5f}, {-32767.0f, 0.5f}, {-32768.0f, 1.0f},
                          {-40000.0f, 1.0f}, {32767.0f, 0.5f}, {32768.0f, 0.0f},  {-98304.0f, 1.5f}};
    const VirtualShadowLayout reference = Build({5.0f, 0.0f, 5.0f}, down);
    for (const Case& c : cases) {
        const VirtualShadowLayout layout = Build({5.0f, c.height, 5.0f}, down);
        EXPECT_EQ(layout.lightMatrix[14], c.offset) << c.height;
        // Within the first step the whole matrix stays put, so cached pages survive the camera's climb.
        EXPECT_EQ(layout.lightMatrix == reference.lightMatrix, c.offset == 0.5f) << c.height;
        // 131072 is 2 W. At -40000 the offset is 1.0 and the depth 1.0 - 0.305 = 0.695, so the
        // jump of the offset keeps the focus near the middle of the range.
        EXPECT_FLOAT_EQ(layout.focusDepth, c.offset + c.height / 131072.0f) << c.height;
    }
}

TEST(VirtualShadowLayoutTest, BoundsTransformTakesTheBoxOfTheEightCorners) {
    // A quarter turn about z with a translation: x' = -y + 10, y' = x - 5, z' = 2 z.
    const std::array<float, 16> turn = {0, 1, 0, 0, -1, 0, 0, 0, 0, 0, 2, 0, 10, -5, 0, 1};
    struct Case {
        ShadowBounds in;
        ShadowBounds expected;
    };
    // In the first row y runs from 2 to 6, so x' = 10 - y runs from 8 down to 4: the smallest
    // input gives the largest output, and the result must be sorted again. The second row is a box
    // of a single point. The third is marked invalid and has to come back as default bounds, not
    // as a transformed box.
    const Case cases[] = {
        {{{1, 2, 3}, {4, 6, 5}, true}, {{4, -4, 6}, {8, -1, 10}, true}},
        {{{-1, -1, -1}, {-1, -1, -1}, true}, {{11, -6, -2}, {11, -6, -2}, true}},
        {{{1, 2, 3}, {4, 6, 5}, false}, ShadowBounds{}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(TransformShadowBounds(c.in, turn), c.expected);
    }
    // A skewed matrix: every corner counts, not just min and max.
    const std::array<float, 16> skew = {1, 0, 0, 0, 1, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    const ShadowBounds box = {{-1, -1, 0}, {1, 1, 0}, true};
    EXPECT_EQ(TransformShadowBounds(box, skew), (ShadowBounds{{-2, -1, 0}, {2, 1, 0}, true}));
}

}  // namespace
