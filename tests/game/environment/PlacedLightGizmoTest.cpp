// The placed-light gizmo's wire figures: line counts per kind and overlay, the selection fallback, handle
// scale, colours and alpha, reach and cone geometry, and the perpendicular of a light facing straight down.
#include <array>
#include <cmath>
#include <vector>

#include <gtest/gtest.h>

#include "game/environment/PlacedLightGizmo.h"

namespace WexorNativeGame {
namespace {

using Frelk::Wexor::WorldDebugLine;
using Frelk::Wexor::WorldDebugLineSet;
using Vec3 = std::array<float, 3>;

// Also the eye position in most tests. A light placed here is at distance 0, where the handle
// scale is 1.
constexpr Vec3 kOrigin{0.0f, 0.0f, 0.0f};

float Distance(const Vec3& a, const Vec3& b) {
    return std::sqrt((a[0] - b[0]) * (a[0] - b[0]) + (a[1] - b[1]) * (a[1] - b[1]) + (a[2] - b[2]) * (a[2] - b[2]));
}

// Fields not set here keep PlacedLight's defaults, and the line counts below depend on some of
// them, such as a spot's beam softness.
PlacedLight Light(std::uint32_t id, PlacedLightType type) {
    PlacedLight light;
    light.id = id;
    light.type = type;
    return light;
}

// `figure` counts the lines drawn whether or not the light is selected, `overlay` those added when
// it is.
struct KindCase {
    const char* name;
    PlacedLight light;
    std::size_t figure;
    std::size_t overlay;
};

// The sums keep the parts apart: a circle is 64 lines and the centre cross 3, so a point light has
// 3 + 3 * 64 = 195. All the lights have id 2, leaving id 1 free for the point light drawn beside
// them.
std::vector<KindCase> KindCases() {
    PlacedLight hardSpot = Light(2, PlacedLightType::Spot);
    // Without softness there is no core circle, which takes 64 lines off the figure: 75 instead of
    // 139.
    hardSpot.beamSoftness = 0.0f;
    PlacedLight rectangle = Light(2, PlacedLightType::Surface);
    PlacedLight twoSidedRectangle = rectangle;
    // The second side adds 5 lines to the figure and leaves the overlay as it was.
    twoSidedRectangle.twoSided = true;
    PlacedLight disc = rectangle;
    disc.shape = PlacedLightShape::Disc;
    PlacedLight twoSidedDisc = disc;
    twoSidedDisc.twoSided = true;
    return {
        {"sun", Light(2, PlacedLightType::Sun), 25, 1 + 64 + 1 + 64 + 1},
        {"point", Light(2, PlacedLightType::Point), 3 + 192, 3},
        {"omni", Light(2, PlacedLightType::Omni), 3 + 192, 3},
        {"spot without core", hardSpot, 3 + 64 + 8, 3 + 64 + 1 + 64 + 1},
        {"spot with core", Light(2, PlacedLightType::Spot), 3 + 64 + 8 + 64, 3 + 64 + 1 + 64 + 1},
        {"rectangle", rectangle, 3 + 6 + 5, 3 + 64 + 1 + 64 + 1 + 64},
        {"two-sided rectangle", twoSidedRectangle, 3 + 6 + 5 + 5, 3 + 64 + 1 + 64 + 1 + 64},
        {"disc", disc, 3 + 64 + 5, 3 + 64 + 1 + 64 + 1 + 64},
        {"two-sided disc", twoSidedDisc, 3 + 64 + 5 + 5, 3 + 64 + 1 + 64 + 1 + 64},
    };
}

TEST(PlacedLightGizmoTest, EachKindDrawsItsFigureAndTheSelectedOneItsOverlay) {
    const Vec3 eye{0.0f, 0.0f, 50.0f};
    for (const KindCase& c : KindCases()) {
        // Unselected beside a selected point light (figure 195, overlay 3), then selected alone.
        const WorldDebugLineSet beside = BuildPlacedLightGizmo({Light(1, PlacedLightType::Point), c.light}, 1, eye);
        // An overlay given to the wrong light would change this sum. For the disc it is 195 + 3 +
        // 72 = 270.
        EXPECT_EQ(beside.lines.size(), 195u + 3u + c.figure) << c.name;
        // Selected by its own id, the light now has both parts: 72 + 197 = 269 for the disc.
        const WorldDebugLineSet alone = BuildPlacedLightGizmo({c.light}, c.light.id, eye);
        EXPECT_EQ(alone.lines.size(), c.figure + c.overlay) << c.name;
        EXPECT_FLOAT_EQ(alone.width, 2.0f) << c.name;
        EXPECT_FLOAT_EQ(alone.hidden_opacity, 0.35f) << c.name;
    }
}

TEST(PlacedLightGizmoTest, OverlaysOfPointAndSunHaveTheirLongAxes) {
    PlacedLight point = Light(4, PlacedLightType::Point);
    point.position = {10.0f, 20.0f, 30.0f};
    const WorldDebugLineSet pointSet = BuildPlacedLightGizmo({point}, 4, kOrigin);
    // The figure fills indices 0 to 194 and the overlay follows at 195 to 197. The check is fatal
    // because the loop below indexes that far.
    ASSERT_EQ(pointSet.lines.size(), 198u);
    const std::array<Vec3, 3> axes{{{1.0f, 0.0f, 0.0f}, {0.0f, 1.0f, 0.0f}, {0.0f, 0.0f, 1.0f}}};
    for (std::size_t i = 0; i < 3; ++i) {
        const WorldDebugLine& line = pointSet.lines[195 + i];
        EXPECT_NEAR(Distance(line.from, line.to), 40000.0f, 0.01f) << i;
        // The difference of the ends fixes direction and sign, from the negative end to the
        // positive one; their mean shows that the line is centred on the light, 20000 units each
        // way.
        for (std::size_t k = 0; k < 3; ++k) {
            EXPECT_NEAR(line.to[k] - line.from[k], 40000.0f * axes[i][k], 0.01f) << i;
            EXPECT_NEAR((line.to[k] + line.from[k]) / 2.0f, point.position[k], 0.01f) << i;
        }
    }

    // A sun: the vertical line first (no X or Z axis), two rings with the pitch axis between, the beam last.
    PlacedLight sun = Light(4, PlacedLightType::Sun);
    // The second component is the pitch in degrees, and a negative pitch points the beam down.
    sun.rotation = {0.0f, -30.0f, 0.0f};
    const WorldDebugLineSet sunSet = BuildPlacedLightGizmo({sun}, 4, kOrigin);
    // After the 25 figure lines come the vertical at 25, a ring at 26 to 89, the pitch axis at 90,
    // a ring at 91 to 154 and the beam at 155.
    ASSERT_EQ(sunSet.lines.size(), 25u + 131u);
    const WorldDebugLine& vertical = sunSet.lines[25];
    EXPECT_EQ(vertical.from, (Vec3{0.0f, -20000.0f, 0.0f}));
    EXPECT_EQ(vertical.to, (Vec3{0.0f, 20000.0f, 0.0f}));
    const WorldDebugLine& pitchAxis = sunSet.lines[25 + 1 + 64];
    EXPECT_NEAR(pitchAxis.to[0], 20000.0f, 0.01f);
    EXPECT_NEAR(pitchAxis.to[1], 0.0f, 0.01f);
    const WorldDebugLine& beam = sunSet.lines.back();
    EXPECT_EQ(beam.from, kOrigin);
    // sin(-30 degrees) is -0.5, so the beam ends 10000 units below its start.
    EXPECT_NEAR(beam.to[1], 20000.0f * std::sin(-30.0f * 0.017453292f), 0.1f);
    EXPECT_EQ(beam.color, (std::array<float, 4>{1.0f, 1.0f, 0.6f, 1.0f}));
}

// The id matches nothing and there is no first light to fall back to, yet width and hidden opacity
// are still filled in.
TEST(PlacedLightGizmoTest, AnEmptyListDrawsNothingWithTheSetDefaults) {
    const WorldDebugLineSet set = BuildPlacedLightGizmo({}, 1, kOrigin);
    EXPECT_TRUE(set.lines.empty());
    EXPECT_FLOAT_EQ(set.width, 2.0f);
    EXPECT_FLOAT_EQ(set.hidden_opacity, 0.35f);
}

TEST(PlacedLightGizmoTest, AlphaFollowsSelectionAndVisibilityAndAMissingSelectionFallsBackToTheFirstLight) {
    PlacedLight first = Light(7, PlacedLightType::Point);
    PlacedLight visible = Light(8, PlacedLightType::Point);
    PlacedLight hidden = Light(9, PlacedLightType::Point);
    hidden.visible = false;
    // Id 42 is nobody's: the first light is selected, drawn opaque and given the three-axis overlay.
    const WorldDebugLineSet set = BuildPlacedLightGizmo({first, visible, hidden}, 42, kOrigin);
    // Three figures and a single overlay make 588 lines.
    ASSERT_EQ(set.lines.size(), 3u * 195u + 3u);
    // Figures follow list order at 195 lines apiece, so these indices are the first lines of the
    // three lights: 1 for the selected, 0.55 for a visible one and 0.3 for a hidden one.
    EXPECT_FLOAT_EQ(set.lines[0].color[3], 1.0f);
    EXPECT_FLOAT_EQ(set.lines[195].color[3], 0.55f);
    EXPECT_FLOAT_EQ(set.lines[2 * 195].color[3], 0.3f);
    // The overlay comes after all the figures, not directly after the light it belongs to.
    EXPECT_NEAR(Distance(set.lines.back().from, set.lines.back().to), 40000.0f, 0.01f);
}

TEST(PlacedLightGizmoTest, HandleScaleColourAndReachFollowTheLight) {
    struct Case {
        const char* name;
        Vec3 position;
        std::array<float, 3> color;
        // The light's own reach, as opposed to `circleRadius`, which is the radius expected in the
        // drawing.
        float radius;
        float handleScale;
        std::array<float, 3> drawn;
        float circleRadius;
    };
    // The first two rows fit a handle scale of 0.08 times the eye distance with a floor of 1: 100
    // units give 8, while 5 units would give 0.4 and are raised to 1. Colours are divided by their
    // largest channel, so 0.5, 0.25, 0 becomes 1, 0.5, 0; black has no channel to divide by and is
    // drawn white. A reach of 0.5 is raised to 1.
    const Case cases[] = {
        {"100 units away", {0.0f, 0.0f, 100.0f}, {1.0f, 1.0f, 1.0f}, 500.0f, 8.0f, {1.0f, 1.0f, 1.0f}, 500.0f},
        {"5 units away", {3.0f, 4.0f, 0.0f}, {1.0f, 1.0f, 1.0f}, 500.0f, 1.0f, {1.0f, 1.0f, 1.0f}, 500.0f},
        {"brightest becomes 1", {0.0f, 0.0f, 0.0f}, {0.5f, 0.25f, 0.0f}, 500.0f, 1.0f, {1.0f, 0.5f, 0.0f}, 500.0f},
        {"black drawn white", {0.0f, 0.0f, 0.0f}, {0.0f, 0.0f, 0.0f}, 500.0f, 1.0f, {1.0f, 1.0f, 1.0f}, 500.0f},
        {"reach below 1", {0.0f, 0.0f, 0.0f}, {1.0f, 1.0f, 1.0f}, 0.5f, 1.0f, {1.0f, 1.0f, 1.0f}, 1.0f},
    };
    for (const Case& c : cases) {
        PlacedLight light = Light(1, PlacedLightType::Point);
        light.position = c.position;
        light.color = c.color;
        light.radius = c.radius;
        // With the eye at the origin, the length of the light's position is its distance from the
        // eye: (3, 4, 0) is 5 units away.
        const WorldDebugLineSet set = BuildPlacedLightGizmo({light}, 1, kOrigin);
        ASSERT_EQ(set.lines.size(), 198u) << c.name;
        // The cross's X line spans 0.6 handle scales.
        EXPECT_NEAR(Distance(set.lines[0].from, set.lines[0].to), 0.6f * c.handleScale, 1e-4f) << c.name;
        for (std::size_t k = 0; k < 3; ++k) {
            EXPECT_FLOAT_EQ(set.lines[0].color[k], c.drawn[k]) << c.name;
        }
        // Every point of the three circles lies at the reach from the light.
        for (std::size_t i = 3; i < 195; ++i) {
            // The tolerance grows with the radius, 0.005 for a reach of 500, because float error
            // does too.
            EXPECT_NEAR(Distance(set.lines[i].from, c.position), c.circleRadius, c.circleRadius * 1e-5f)
                << c.name << " line " << i;
        }
    }
}

TEST(PlacedLightGizmoTest, ASpotConeReachesTheReachAlongEveryRay) {
    PlacedLight spot = Light(1, PlacedLightType::Spot);
    spot.position = {1.0f, 2.0f, 3.0f};
    spot.rotation = {30.0f, -20.0f, 10.0f};
    // The full opening angle, so the rays lean 45 degrees from the axis. With a reach of 10, both
    // the distance to the circle's centre and its radius are 10 * cos(45 degrees) = 7.0710678.
    spot.beamAngle = 90.0f;
    spot.radius = 10.0f;
    const WorldDebugLineSet set = BuildPlacedLightGizmo({spot}, 1, kOrigin);
    // 139 figure lines, being the cross, beam circle, 8 rays and core circle, then 133 overlay
    // lines. The loops below rely on that order.
    ASSERT_EQ(set.lines.size(), 139u + 133u);
    const float yaw = 30.0f * 0.017453292f;
    const float pitch = -20.0f * 0.017453292f;
    // Zero yaw and pitch face +Z. The third rotation component does not enter, as a roll about the
    // axis leaves the axis where it is.
    const Vec3 axis{std::sin(yaw) * std::cos(pitch), std::sin(pitch), std::cos(yaw) * std::cos(pitch)};
    const Vec3 center{spot.position[0] + axis[0] * 7.0710678f, spot.position[1] + axis[1] * 7.0710678f,
                      spot.position[2] + axis[2] * 7.0710678f};
    // The beam circle: 7.07 along the axis, radius 7.07, so every point is 10 from the apex.
    for (std::size_t i = 3; i < 3 + 64; ++i) {
        EXPECT_NEAR(Distance(set.lines[i].from, center), 7.0710678f, 1e-4f) << i;
        EXPECT_NEAR(Distance(set.lines[i].from, spot.position), 10.0f, 1e-4f) << i;
    }
    // The eight rays run from the apex to the circle.
    for (std::size_t i = 3 + 64; i < 3 + 64 + 8; ++i) {
        EXPECT_EQ(set.lines[i].from, spot.position) << i;
        EXPECT_NEAR(Distance(set.lines[i].to, center), 7.0710678f, 1e-4f) << i;
    }
    // The core circle is faded to half the alpha and lies on the same sphere.
    for (std::size_t i = 3 + 64 + 8; i < 139; ++i) {
        // The spot is selected and so has alpha 1, which makes half of it 0.5.
        EXPECT_FLOAT_EQ(set.lines[i].color[3], 0.5f) << i;
        EXPECT_NEAR(Distance(set.lines[i].from, spot.position), 10.0f, 1e-4f) << i;
    }
}

// Facing straight down is parallel to the Y axis, and a cross product with that axis would be
// zero, leaving the arrow head no sideways direction.
TEST(PlacedLightGizmoTest, ALightFacingStraightDownTakesItsPerpendicularFromTheXAxis) {
    PlacedLight sun = Light(1, PlacedLightType::Sun);
    sun.rotation = {0.0f, -90.0f, 0.0f};
    const WorldDebugLineSet set = BuildPlacedLightGizmo({sun}, 1, kOrigin);
    // Just the first two lines are examined, so a lower bound is enough.
    ASSERT_GE(set.lines.size(), 5u);
    // The first arrow: shaft 2.5 down, head 0.5; its first head line ends 0.2 along (0, -1, 0) x (1, 0, 0).
    const WorldDebugLine& shaft = set.lines[0];
    // The light lies at the eye, so the handle scale is 1 and these lengths appear unscaled.
    EXPECT_NEAR(shaft.to[1], -2.5f, 1e-5f);
    const WorldDebugLine& head = set.lines[1];
    EXPECT_EQ(head.from, shaft.to);
    EXPECT_NEAR(head.to[0], 0.0f, 1e-5f);
    // The head reaches 0.5 back from the tip, from -2.5 to -2.0. The cross product is (0, 0, 1),
    // so the sideways 0.2 shows up in Z alone.
    EXPECT_NEAR(head.to[1], -2.0f, 1e-5f);
    EXPECT_NEAR(head.to[2], 0.2f, 1e-5f);
}

}  // namespace
}  // namespace WexorNativeGame
