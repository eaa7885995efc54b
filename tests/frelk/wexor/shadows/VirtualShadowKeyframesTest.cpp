// The keyframes of one directional shadow target, driven as the pass drives them: a Begin per frame for
// the light's direction, an EndConstruction with the pages still to draw. Directions turn about the y axis
// by known angles; Eigen's rotation between two vectors is the reference of the angle.
#include "frelk/wexor/shadows/virtual/VirtualShadowKeyframes.h"

#include <gtest/gtest.h>

#include <Eigen/Geometry>
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <numbers>

namespace {

using Frelk::RendererDuomar::kVirtualShadowUnboundedBudget;
using Frelk::RendererDuomar::VirtualShadowConstructionBudget;
using Frelk::RendererDuomar::VirtualShadowKeyframeParameters;
using Frelk::RendererDuomar::VirtualShadowKeyframeResult;
using Frelk::RendererDuomar::VirtualShadowKeyframes;
using Direction = std::array<float, 3>;

constexpr std::uint64_t kLights = 0x51;
constexpr std::uint64_t kSettings = 0xA7;
constexpr std::uint32_t kResident = 100;

// A downward light tilted by `degrees` towards +x (the angle between two of them is their difference).
Direction Turned(double degrees) {
    const double radians = degrees * std::numbers::pi / 180.0;
    return {static_cast<float>(std::sin(radians)), static_cast<float>(-std::cos(radians)), 0.0f};
}

VirtualShadowKeyframes Keyframes(bool keyframeMode) {
    VirtualShadowKeyframeParameters parameters;
    parameters.keyframeMode = keyframeMode;
    return VirtualShadowKeyframes(parameters);
}

TEST(VirtualShadowKeyframes, AngleMatchesTheRotationBetweenTheVectorsAtAnyLength) {
    const std::array<std::array<Direction, 2>, 6> cases{{
        {{{2.0f, 0.0f, 0.0f}, {0.0f, 3.0f, 0.0f}}},
        {{{1.0f, 0.0f, 0.0f}, {1.0f, 1.0f, 0.0f}}},
        {{{0.0f, 0.0f, 5.0f}, {0.0f, 0.0f, -0.5f}}},
        {{{0.3f, -0.4f, 0.2f}, {0.3f, -0.4f, 0.2f}}},
        {{Turned(0.0), Turned(0.01)}},
        {{{1.0f, 2.0f, 3.0f}, {-3.0f, 0.5f, 7.0f}}},
    }};
    for (const auto& [a, b] : cases) {
        const Eigen::Vector3d ea(a[0], a[1], a[2]);
        const Eigen::Vector3d eb(b[0], b[1], b[2]);
        const double expected =
            Eigen::AngleAxisd(Eigen::Quaterniond::FromTwoVectors(ea, eb)).angle() * 180.0 / std::numbers::pi;
        EXPECT_NEAR(VirtualShadowKeyframes::AngleDegrees(a, b), expected, 1e-6)
            << a[0] << "," << a[1] << "," << a[2] << " to " << b[0] << "," << b[1] << "," << b[2];
    }
}

TEST(VirtualShadowKeyframes, FirstBeginCutsToSlotZeroAndResetStartsOver) {
    VirtualShadowKeyframes keyframes = Keyframes(true);
    const VirtualShadowKeyframeResult& first = keyframes.Begin(Turned(30.0), kLights, kSettings, 0);
    EXPECT_TRUE(first.cut);
    EXPECT_EQ(first.displayed, 0);
    EXPECT_EQ(first.older, -1);
    EXPECT_EQ(first.construction, -1);
    EXPECT_EQ(first.weight, 1.0f);
    EXPECT_EQ(keyframes.SlotDirections()[0], Turned(30.0));
    EXPECT_FALSE(keyframes.Begin(Turned(30.0), kLights, kSettings, kResident).cut);

    keyframes.Reset();
    EXPECT_TRUE(keyframes.Begin(Turned(30.0), kLights, kSettings, kResident).cut);
}

// One frame after the first: what a step of the light or a change of the keys decides.
TEST(VirtualShadowKeyframes, SecondFrameCutsKeepsOrConstructs) {
    struct Case {
        const char* name;
        bool keyframeMode;
        double step;  // degrees
        std::uint64_t lights;
        std::uint64_t settings;
        bool cut;
        bool started;
        std::uint32_t budget;
    };
    const Case cases[] = {
        {"9 degrees in one frame", true, 9.0, kLights, kSettings, true, false, 0},
        {"7 degrees in one frame", true, 7.0, kLights, kSettings, false, true, 64},
        {"a new lights key", true, 0.0, kLights + 1, kSettings, true, false, 0},
        {"no lights record any more", true, 0.0, 0, kSettings, true, false, 0},
        {"a new resolution or distance", true, 0.0, kLights, kSettings + 1, true, false, 0},
        {"below the construction threshold", true, 0.001, kLights, kSettings, false, false, 0},
        {"past the construction threshold", true, 0.003, kLights, kSettings, false, true, 16},
        {"0.2 degrees without keyframes", false, 0.2, kLights, kSettings, false, false, 0},
        // 0.25 degrees as near as float directions reach it from above.
        {"0.25 degrees without keyframes", false, 0.2501, kLights, kSettings, true, false, 0},
        {"7 degrees without keyframes", false, 7.0, kLights, kSettings, true, false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        VirtualShadowKeyframes keyframes = Keyframes(c.keyframeMode);
        ASSERT_TRUE(keyframes.Begin(Turned(10.0), kLights, kSettings, kResident).cut);
        const VirtualShadowKeyframeResult& result =
            keyframes.Begin(Turned(10.0 + c.step), c.lights, c.settings, kResident);
        EXPECT_EQ(result.cut, c.cut);
        EXPECT_EQ(result.started, c.started);
        EXPECT_EQ(result.construction, c.started ? 1 : -1);
        EXPECT_EQ(result.budget, c.budget);
        EXPECT_EQ(result.displayed, 0);
        if (c.started) {
            EXPECT_EQ(keyframes.SlotDirections()[1], Turned(10.0 + c.step));
        }
    }
}

TEST(VirtualShadowKeyframes, BudgetFollowsSpeedAndResidentPagesWithinItsClamp) {
    const VirtualShadowKeyframeParameters parameters;
    struct Case {
        double speed;
        std::uint32_t resident;
        std::uint32_t budget;
    };
    const Case cases[] = {
        {0.01, 100, 16},    // ceil(2.5) clamped up
        {20.0, 100, 64},    // clamped down
        {0.1, 100, 25},     // ceil(0.1 x 100 x 2.5)
        {0.1001, 100, 26},  // rounded up
        {5.0, 0, 16},       // no resident pages count as one: ceil(12.5) = 13, clamped up
        {10.0, 0, 25},     {std::nan(""), 100, 16}, {1e300, 100, 64},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(VirtualShadowConstructionBudget(parameters, c.speed, c.resident), c.budget)
            << c.speed << " degrees per frame over " << c.resident << " pages";
    }
}

// A construction over 100 resident pages is expected to take 2 x ceil(100 / 16) + 1 = 15 frames; from its
// 15th frame on, with no blend running, it may draw everything.
TEST(VirtualShadowKeyframes, ConstructionBecomesUnboundedPastItsExpectedLength) {
    VirtualShadowKeyframes keyframes = Keyframes(true);
    keyframes.Begin(Turned(0.0), kLights, kSettings, 0);
    for (std::uint32_t frame = 1; frame <= 16; ++frame) {
        const VirtualShadowKeyframeResult result = keyframes.Begin(Turned(0.01), kLights, kSettings, kResident);
        ASSERT_EQ(result.construction, 1);
        EXPECT_EQ(result.age, frame);
        EXPECT_EQ(keyframes.ExpectedConstructionLength(), 15u);
        EXPECT_EQ(result.unbounded, frame >= 15) << "frame " << frame;
        EXPECT_EQ(result.budget, frame >= 15 ? kVirtualShadowUnboundedBudget : 16u) << "frame " << frame;
        EXPECT_FALSE(keyframes.EndConstruction(3).rotation);
    }
    // Measured as the expected length, not the 16 frames it took.
    EXPECT_TRUE(keyframes.EndConstruction(0).rotation);
    EXPECT_EQ(keyframes.MeasuredConstructionLength(), 15u);
    EXPECT_EQ(keyframes.BlendLength(), 19u);
}

TEST(VirtualShadowKeyframes, MeasuredTenFramesBlendOverThirteen) {
    VirtualShadowKeyframes keyframes = Keyframes(true);
    keyframes.Begin(Turned(0.0), kLights, kSettings, 0);
    for (int frame = 1; frame < 10; ++frame) {
        keyframes.Begin(Turned(0.5), kLights, kSettings, kResident);
        ASSERT_FALSE(keyframes.EndConstruction(40).rotation);
    }
    keyframes.Begin(Turned(0.5), kLights, kSettings, kResident);
    const VirtualShadowKeyframeResult rotated = keyframes.EndConstruction(0);
    ASSERT_TRUE(rotated.rotation);
    EXPECT_EQ(rotated.displayed, 1);
    EXPECT_EQ(rotated.older, 0);
    EXPECT_EQ(rotated.construction, -1);
    EXPECT_EQ(rotated.weight, 0.0f);
    EXPECT_EQ(keyframes.MeasuredConstructionLength(), 10u);
    EXPECT_EQ(keyframes.BlendLength(), 13u);
    // The light holds still: the older layout fades out over 13 Begins, then only the displayed one is left.
    for (std::uint32_t frame = 1; frame <= 13; ++frame) {
        const VirtualShadowKeyframeResult result = keyframes.Begin(Turned(0.5), kLights, kSettings, kResident);
        EXPECT_EQ(result.older, frame < 13 ? 0 : -1) << "frame " << frame;
        EXPECT_FLOAT_EQ(result.weight, frame < 13 ? frame / 13.0f : 1.0f) << "frame " << frame;
        EXPECT_EQ(result.construction, -1);
    }
}

// Each construction finishes in the frame it starts (nothing pending); the light moves and holds so that
// every free-slot choice is reached.
TEST(VirtualShadowKeyframes, ConstructionsTakeTheFreeSlotAndWaitBehindABlend) {
    VirtualShadowKeyframes keyframes = Keyframes(true);
    double angle = 0.0;
    const auto hold = [&] { return keyframes.Begin(Turned(angle), kLights, kSettings, kResident); };
    const auto move = [&] {
        angle += 0.01;
        return keyframes.Begin(Turned(angle), kLights, kSettings, kResident);
    };
    hold();
    EXPECT_EQ(move().construction, 1);  // displayed 0, nothing older
    ASSERT_TRUE(keyframes.EndConstruction(0).rotation);
    EXPECT_EQ(keyframes.BlendLength(), 2u);  // ceil(1.25 x 1)
    hold();
    EXPECT_EQ(hold().older, -1);
    EXPECT_EQ(move().construction, 0);  // displayed 1, nothing older
    VirtualShadowKeyframeResult result = keyframes.EndConstruction(0);
    ASSERT_TRUE(result.rotation);
    ASSERT_EQ(result.displayed, 0);
    ASSERT_EQ(result.older, 1);

    EXPECT_EQ(move().construction, 2);  // displayed 0 with older 1
    result = keyframes.EndConstruction(0);
    EXPECT_FALSE(result.rotation);  // the blend of slot 1 still runs
    EXPECT_EQ(result.construction, 2);
    EXPECT_EQ(result.displayed, 0);
    result = move();  // the blend ends in this Begin
    EXPECT_EQ(result.older, -1);
    EXPECT_EQ(result.construction, 2);
    EXPECT_FALSE(result.started);
    result = keyframes.EndConstruction(0);
    ASSERT_TRUE(result.rotation);
    ASSERT_EQ(result.displayed, 2);
    ASSERT_EQ(result.older, 0);

    result = move();
    EXPECT_EQ(result.construction, 1);  // displayed 2 with older 0
    EXPECT_EQ(keyframes.SlotDirections()[1], Turned(angle));
}

// A sun crossing the sky at 0.01 degrees a frame, with 100 resident pages and every construction redrawing
// all of them at the budget it is given.
TEST(VirtualShadowKeyframes, SlowSunSweepNeverCutsAndStaysWithinBudget) {
    VirtualShadowKeyframes keyframes = Keyframes(true);
    std::uint32_t pending = 0;
    std::uint32_t rotations = 0;
    for (int frame = 0; frame < 2000; ++frame) {
        const VirtualShadowKeyframeResult begun = keyframes.Begin(Turned(frame * 0.01), kLights, kSettings, kResident);
        ASSERT_EQ(begun.cut, frame == 0) << "frame " << frame;
        ASSERT_FALSE(begun.unbounded) << "frame " << frame;
        ASSERT_GE(begun.weight, 0.0f);
        ASSERT_LE(begun.weight, 1.0f);
        if (begun.construction < 0) {
            continue;
        }
        if (begun.started) {
            pending = kResident;
        }
        ASSERT_GE(begun.budget, 16u);
        ASSERT_LE(begun.budget, 64u);
        pending -= std::min(pending, begun.budget);
        const VirtualShadowKeyframeResult ended = keyframes.EndConstruction(pending);
        ASSERT_NE(ended.displayed, ended.older);
        rotations += ended.rotation ? 1 : 0;
    }
    EXPECT_GT(rotations, 100u);
}

}  // namespace
